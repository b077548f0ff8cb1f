// Reading and writing a document of 10,000 equation lines (each with a
// style statement and a formula of numbers and operators), against the floor
// of the same work: a loop that only finds the statements' numbers with
// std::from_chars, and one that only formats them with std::to_chars; and
// against peers that hold the same content: an XML stream read and written
// with Qt's stream reader and writer, and a JSON document read into and
// written from Qt's JSON tree. The peers keep each formula as text; ours
// reads it into a formula tree and writes it back from one.
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "document/DocumentWriter.h"
#include "formula/FormulaEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000;

std::string DocumentText()
{
    std::string text = "Vellumor 4;\rWindow 0 0 600 800;\r";
    for (int i = 0; i < kLines; ++i) {
        text += "Color " + std::to_string(i % 8 + 2) + ";\rExpr y=" + std::to_string(i) +
                ".125*sin(x)+x^2/3.5-[x+0.25];\r";
    }
    return text;
}

struct Loaded {
    Loaded()
    {
        InitFormulaEngine();
        doc.Init(nullptr);
        ReadDocumentText(&doc, text.data(), text.size());
    }
    ~Loaded() { doc.FreeLines(); }
    std::string text = DocumentText();
    DocState doc;
};

Loaded& Document()
{
    static Loaded* loaded = new Loaded;
    return *loaded;
}

void ReadDocument(benchmark::State& state)
{
    Loaded& loaded = Document();
    for (auto _ : state) {
        loaded.doc.Reset(nullptr);
        if (!ReadDocumentText(&loaded.doc, loaded.text.data(), loaded.text.size()))
            state.SkipWithError("the document did not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * loaded.text.size()));
}

void WriteDocument(benchmark::State& state)
{
    Loaded& loaded = Document();
    size_t bytes = 0;
    for (auto _ : state) {
        int32_t length = 0;
        char* text = WriteDocumentText(&loaded.doc, &length);
        bytes = static_cast<size_t>(length);
        BudgetFree(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Floor of reading: every number of the text found and converted, nothing
// else done.
void FromCharsFloor(benchmark::State& state)
{
    const std::string& text = Document().text;
    double sum = 0;
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            if ((*p >= '0' && *p <= '9')) {
                double value = 0;
                p = std::from_chars(p, end, value).ptr;
                sum += value;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Floor of writing: the same count of numbers formatted into one array with
// the statements' other bytes copied beside them.
void ToCharsFloor(benchmark::State& state)
{
    const size_t bytes = Document().text.size();
    std::vector<char> out(bytes * 2);
    for (auto _ : state) {
        char* p = out.data();
        for (int i = 0; i < kLines; ++i) {
            std::memcpy(p, "Color ", 6);
            p = std::to_chars(p + 6, p + 40, double(i % 8 + 2)).ptr;
            std::memcpy(p, ";\rExpr y=", 9);
            p = std::to_chars(p + 9, p + 40, i + 0.125, std::chars_format::general, 16).ptr;
            std::memcpy(p, "*sin(x)+x^2/3.5-[x+0.25];\r", 26);
            p += 26;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The document's lines as the peers hold them: a colour and formula text.
struct PeerLine {
    int color;
    QString formula;
};

std::vector<PeerLine> PeerLines()
{
    std::vector<PeerLine> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back({i % 8 + 2, QString::fromStdString("y=" + std::to_string(i) + ".125*sin(x)+x^2/3.5-[x+0.25]")});
    return lines;
}

QByteArray WriteXml(const std::vector<PeerLine>& lines)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement("document");
    writer.writeEmptyElement("window");
    for (const char* name : {"top", "left", "bottom", "right"})
        writer.writeAttribute(name, "0");
    for (const PeerLine& line : lines) {
        writer.writeStartElement("line");
        writer.writeAttribute("color", QString::number(line.color));
        writer.writeCharacters(line.formula);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}

std::vector<PeerLine> ReadXml(const QByteArray& text)
{
    std::vector<PeerLine> lines;
    QXmlStreamReader reader(text);
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == QLatin1String("line")) {
            int color = reader.attributes().value("color").toInt();
            lines.push_back({color, reader.readElementText()});
        }
    }
    return lines;
}

QByteArray WriteJson(const std::vector<PeerLine>& lines)
{
    QJsonArray array;
    for (const PeerLine& line : lines)
        array.append(QJsonObject{{"color", line.color}, {"formula", line.formula}});
    return QJsonDocument(QJsonObject{{"window", QJsonArray{0, 0, 600, 800}}, {"lines", array}})
        .toJson(QJsonDocument::Compact);
}

std::vector<PeerLine> ReadJson(const QByteArray& text)
{
    std::vector<PeerLine> lines;
    const QJsonArray array = QJsonDocument::fromJson(text).object().value("lines").toArray();
    for (const QJsonValue& value : array) {
        const QJsonObject line = value.toObject();
        lines.push_back({line.value("color").toInt(), line.value("formula").toString()});
    }
    return lines;
}

double Seconds(const auto& run)
{
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Reading, ours and each peer in turns within every round; counters are
// ours as a multiple of each in the median round.
void ReadAgainstPeers(benchmark::State& state)
{
    Loaded& loaded = Document();
    const std::vector<PeerLine> lines = PeerLines();
    const QByteArray xml = WriteXml(lines), json = WriteJson(lines);
    std::vector<double> ours, xmlRatio, jsonRatio, floorRatio;
    size_t read = 0;
    for (auto _ : state) {
        const double mine = Seconds([&] {
            loaded.doc.Reset(nullptr);
            ReadDocumentText(&loaded.doc, loaded.text.data(), loaded.text.size());
        });
        const double xmlSeconds = Seconds([&] { read += ReadXml(xml).size(); });
        const double jsonSeconds = Seconds([&] { read += ReadJson(json).size(); });
        const double floorSeconds = Seconds([&] {
            double sum = 0;
            for (const char *p = loaded.text.data(), *end = p + loaded.text.size(); p < end;) {
                double value = 0;
                p = *p >= '0' && *p <= '9' ? std::from_chars(p, end, value).ptr : p + 1;
                sum += value;
            }
            benchmark::DoNotOptimize(sum);
        });
        ours.push_back(mine);
        xmlRatio.push_back(mine / xmlSeconds);
        jsonRatio.push_back(mine / jsonSeconds);
        floorRatio.push_back(mine / floorSeconds);
        state.SetIterationTime(mine);
    }
    if (read != 2 * kLines * static_cast<size_t>(state.iterations()))
        state.SkipWithError("a peer did not read every line");
    state.counters["ours_x_xml"] = Median(xmlRatio);
    state.counters["ours_x_json"] = Median(jsonRatio);
    state.counters["ours_x_from_chars"] = Median(floorRatio);
}

// Writing, ours and each peer in turns within every round.
void WriteAgainstPeers(benchmark::State& state)
{
    Loaded& loaded = Document();
    const std::vector<PeerLine> lines = PeerLines();
    std::vector<double> xmlRatio, jsonRatio;
    size_t bytes = 0;
    for (auto _ : state) {
        const double mine = Seconds([&] {
            int32_t length = 0;
            BudgetFree(WriteDocumentText(&loaded.doc, &length));
            bytes += static_cast<size_t>(length);
        });
        const double xmlSeconds = Seconds([&] { bytes += WriteXml(lines).size(); });
        const double jsonSeconds = Seconds([&] { bytes += WriteJson(lines).size(); });
        xmlRatio.push_back(mine / xmlSeconds);
        jsonRatio.push_back(mine / jsonSeconds);
        state.SetIterationTime(mine);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["ours_x_xml"] = Median(xmlRatio);
    state.counters["ours_x_json"] = Median(jsonRatio);
}

// The long document of curves tools/make-curves-document writes, read as
// File > Open reads its text, each round into a document that held no lines.
std::string CurvesText()
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 0; k < kLines; ++k)
        text += std::string("Expr y=") + (k % 10 ? "sin" : "cos") + "(x+" + std::to_string(k) +
                "/100)*x^2-sqrt(x^2+1)/(2+cos(x));";
    return text;
}

void ReadCurves(benchmark::State& state)
{
    Loaded& loaded = Document();
    const std::string text = CurvesText();
    for (auto _ : state) {
        loaded.doc.Reset(nullptr);
        if (!ReadDocumentText(&loaded.doc, text.data(), text.size()))
            state.SkipWithError("the document did not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(ReadCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAgainstPeers)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAgainstPeers)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(FromCharsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(ToCharsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
