// The inside of a font, for the platform code that measures and draws with it.
#pragma once

#include "platform/SystemFont.h"

#include <QByteArray>
#include <QFont>
#include <QRawFont>
#include <QString>

#include <atomic>
#include <climits>

class QThread;

struct FontData {
    QFont font;
    int32_t height = 0;
    int32_t escapement = 0;
    // The face is the symbol font: its characters are drawn as the Unicode
    // characters they stand for.
    bool symbol = false;
    QByteArray family;
    // The face at the font's size, which the interface thread measures and
    // draws with while the application that loaded it lasts; other threads
    // go through the font (the toolkit keeps each thread's loaded faces to
    // itself). Null when the font was made on another thread.
    QRawFont* face = nullptr;
    QThread* faceThread = nullptr;
    int faceGeneration = 0;
    TextMetrics metrics{};
    // Device contexts that hold the font selected, and whether its owner
    // has deleted it meanwhile (it goes when the last context lets it go).
    int32_t selections = 0;
    bool deleted = false;
    // Each Latin-1 unit's rounded advance and bearings once measured
    // (kUnmeasured before): a long document's layout asks for the same few
    // glyphs many thousand times. Any thread may fill them in.
    static constexpr int32_t kUnmeasured = INT32_MIN;
    static constexpr int kMeasuredUnits = 256;
    std::atomic<int32_t> advances[kMeasuredUnits];
    std::atomic<int32_t> leftBearings[kMeasuredUnits];
    std::atomic<int32_t> rightBearings[kMeasuredUnits];

    FontData()
    {
        for (int i = 0; i < kMeasuredUnits; ++i) {
            advances[i].store(kUnmeasured, std::memory_order_relaxed);
            leftBearings[i].store(kUnmeasured, std::memory_order_relaxed);
            rightBearings[i].store(kUnmeasured, std::memory_order_relaxed);
        }
    }
};

// The font's face at its size when this thread may use it, else null.
const QRawFont* FaceHere(const FontData& font);

// The characters the font draws for text: the units as given, or for the
// symbol font each symbol character as its Unicode character.
QString FontText(const FontData& font, const char16_t* text, int32_t length);
