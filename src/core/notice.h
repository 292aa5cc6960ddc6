#pragma once

#include <QString>

namespace lendora {

// The three built-in sounds of the desk. The numbers are the resource ids the desk has always used.
enum class Sound : int {
    None = 0,
    Refusal = 101,     // refusals and errors
    Warning = 102,     // warnings, database errors
    Information = 103, // information and success
};

// A pop-up notice as a service hands it to a window: the exact text, how long it stays (0 = until
// closed by hand) and the sound played with it. Services return these; windows only show them.
struct Notice {
    QString text;
    int durationMs = 3000;
    Sound sound = Sound::None;

    bool isEmpty() const { return text.isEmpty(); }
    friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace lendora
