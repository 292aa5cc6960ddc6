#pragma once

// Pictures of windows for a look by eye. Every window suite saves its pictures through these when
// LENDORA_GRAB_DIR names a folder; without it they write nothing and succeed:
//   LENDORA_GRAB_DIR=/tmp/shots ctest -L gui

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace lendora::test {

// The folder pictures go to, made when missing; empty when no picture is wanted.
inline QString grabFolder() {
    const QString folder = qEnvironmentVariable("LENDORA_GRAB_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    return folder;
}

// Saves `image` as NAME.png in the grab folder; false only when a wanted picture was not written.
inline bool saveForReview(const QImage& image, const QString& name) {
    const QString folder = grabFolder();
    return folder.isEmpty() || image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Saves a picture of `widget` as NAME.png in the grab folder (see saveForReview).
inline bool grabForReview(QWidget* widget, const QString& name) {
    return grabFolder().isEmpty() || saveForReview(widget->grab().toImage(), name);
}

} // namespace lendora::test
