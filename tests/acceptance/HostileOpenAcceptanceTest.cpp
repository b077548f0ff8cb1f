// Documents that ask for too much or hold values out of range, opened as a
// person opens them (the program started on the file): the window shows,
// what cannot be had is refused with a message, stored values come in held
// to their ranges, and afterwards the program sleeps.
#include "support/MainWindowDriver.h"

#include "CoreUtilities/FailureCodes.h"
#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageText.h"

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>

namespace {

// A sum of x over about a megabyte of text.
std::string MegabyteSum()
{
    std::string sum = "x";
    while (sum.size() < (size_t{1} << 20))
        sum += "+x";
    return sum;
}

// A small picture placed in the first 2D view at the corner given.
std::string FarPicture(const char* corner)
{
    return std::string("Picture \"iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGP4z8AARww4OQD1MQv1NXv7ggAAAABJRU5"
                       "ErkJggg==\" ") +
           corner + ";";
}

// The text is made when its case runs: every process of the acceptance
// program registers all the cases, and copying a megabyte of text into each
// case's parameter was a fifth of a process's start.
struct Hostile {
    const char* name;
    std::string (*text)();
    bool refused;  // the read fails and says so
};

const Hostile kHostile[] = {
    // A formula too long to read is kept as it stands and named; the rest
    // is read.
    {"MegabyteFormula", [] { return "Vellumor 4;DrawGraph 1;Expr y=sin(x);Expr y=" + MegabyteSum() + ";\n"; }, false},
    // Not-a-number view values, a zero spin axis beside a stopped spin, a
    // depth and a box beyond any drawing.
    {"NotANumberView",
     [] {
         return std::string("Vellumor 4;DrawGraph 1;3D.Speed 0;3D.Axis 0 0 0;"
                            "3D.View NaN NaN NaN NaN NaN NaN NaN NaN NaN;3D.Depth 1e300;3D.X -1e308 1e308;"
                            "3D.Rotation 0 0 0 0 0 0 0 0 0;3D.Speed 0;Expr z=x*y;\n");
     },
     false},
    {"TinyGrain",
     [] {
         return std::string("Vellumor 4;DrawGraph 1;3D.Speed 0;Grain 1e-300;Expr x^2+y^2+z^2=1;Grain -1e300;"
                            "Expr y=sin(x);Grain 1e-300;Expr dy/dx=x*y;Grain -5;Expr x^2+y^2<1;\n");
     },
     false},
    // An old version's coordinate map and slider with out-of-range start
    // values.
    {"OldVersionSeed",
     [] {
         return std::string("Vellumor 2;DrawGraph 1;Slider 1e308 -1e308;SliderSteps 0;SliderControlValue 2147483647;"
                            "SliderDirection 0;Parameter a=1e308;Expr y=a*sin(x+n);"
                            "Expr vector(x,y)=vector(y,x);\n");
     },
     false},
    // Pictures placed where no pixel is, and a view whose corner is at the
    // end of the doubles: each coordinate is held to the pixel range before
    // any integer arithmetic.
    {"FarPictures",
     [] {
         return "Vellumor 4;DrawGraph 1;" + FarPicture("0 2147483648") + FarPicture("0 9223372036854775808") +
                FarPicture("0 1e308") + FarPicture("0 -1e308") + FarPicture("2147483648 0") +
                FarPicture("1e308 1e308") + FarPicture("-1e308 -2147483649") + "Expr y=x;\n";
     },
     false},
    {"FarView",
     [] {
         return "Vellumor 4;DrawGraph 1;2D.BottomLeft -1e308 -1e308;" + FarPicture("0 0") +
                FarPicture("-1e308 -1e308") + "Expr y=x;\n";
     },
     false},
};

class HostileOpen : public testing::TestWithParam<Hostile> {};

TEST_P(HostileOpen, TheWindowShowsAndThenSleeps)
{
    const Hostile& hostile = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QString::fromUtf8(hostile.name) + QStringLiteral(".vlf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string text = hostile.text();
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();

    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_TRUE(window.Frame()->isVisible());
    DocState* doc = window.Doc();
    if (hostile.refused) {
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0], GetMessageText(FailureUnreadableFile));
        // A fresh empty equation in its place.
        EXPECT_EQ(doc->Lines.count, 1);
    } else {
        // Statements a field cannot hold are named, and nothing else is said.
        EXPECT_LE(window.messages.size(), 1u);
        for (const std::u16string& message : window.messages)
            EXPECT_NE(message.find(u" could not be read; "), std::u16string::npos);
        EXPECT_GT(doc->Lines.count, 0);
    }
    for (const DocLine& line : doc->Lines)
        EXPECT_TRUE(line.Grain >= 0 && line.Grain <= 1) << line.Grain;
    EXPECT_TRUE(doc->SliderDirection == 1 || doc->SliderDirection == -1);
    auto* graphs = static_cast<GraphSet*>(doc->Graphs);
    ASSERT_NE(graphs, nullptr);
    EXPECT_FALSE(graphs->IsSpinning()) << "a stored stopped view spins";
    const A3DGraphView* view = graphs->views3D[0];
    EXPECT_TRUE(view->zoom >= kMinZoom3D && view->zoom <= kMaxZoom3D) << view->zoom;
    for (const auto& row : view->rotation)
        for (double entry : row)
            EXPECT_TRUE(std::isfinite(entry));
    MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("hostile-%1").arg(hostile.name));
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the document was drawn";
}

INSTANTIATE_TEST_SUITE_P(Documents, HostileOpen, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A PNG of 16000 x 16000 pixels in one bit each, a gigabyte once drawn, in
// some tens of kilobytes of document: the picture is refused before its
// pixels are made, named with its size, kept as the bytes it was, and the
// window goes on at once: it saves the document as it was read.
QByteArray HugePng()
{
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray out(4, 0);
        qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
        const QByteArray body = QByteArray(type, 4) + data;
        QByteArray crc(4, 0);
        qToBigEndian<quint32>(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                                          static_cast<uInt>(body.size()))),
                              crc.data());
        return out + body + crc;
    };
    constexpr quint32 kSide = 16000;
    QByteArray header(13, 0);
    qToBigEndian<quint32>(kSide, header.data());
    qToBigEndian<quint32>(kSide, header.data() + 4);
    header[8] = 1;  // one bit, grey
    // Each row a filter byte and its 2000 bytes of pixels, all zero.
    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray row(1 + kSide / 8, 0);
    QByteArray data(1 << 20, 0);
    stream.next_out = reinterpret_cast<Bytef*>(data.data());
    stream.avail_out = static_cast<uInt>(data.size());
    for (quint32 i = 0; i < kSide; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = static_cast<uInt>(row.size());
        deflate(&stream, i + 1 == kSide ? Z_FINISH : Z_NO_FLUSH);
    }
    data.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", {});
}

TEST(HugePicture, IsRefusedAtOnceNamedAndKeptAsItWas)
{
    const QByteArray picture = HugePng().toBase64();
    const QByteArray text = "Vellumor 4;\rWindow 30 40 480 640;\rPicture \"" + picture + "\" 0.5 0.5;\rExpr y=x;\r";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("huge picture.vlf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_TRUE(window.Frame()->isVisible());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(window.messages[0].find(u"too large to show (16000 x 16000 pixels)"), std::u16string::npos)
        << QString::fromStdU16String(window.messages[0]).toStdString();
    const QByteArray saved = window.Save(path);
    EXPECT_TRUE(saved.contains("Picture \"" + picture + "\" 0.5 0.5;")) << "kept as the bytes it was";
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the document was read";
}

}  // namespace
