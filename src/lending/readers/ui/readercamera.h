// ReaderCamera is the form FZX.
#pragma once

#include <QDialog>
#include <QImage>

#include <functional>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoWidget;

namespace lendora::shell {
class ShellPrompts;
}

namespace lendora::readers {

// 读者照相: a live picture from the first camera; "保存图像" keeps the current frame as
// IMG/<reader number>.BMP under the program folder and hands the file to the reader window.
class ReaderCamera : public QDialog {
    Q_OBJECT
public:
    using PhotoTaken = std::function<void(const QString& path)>;

    ReaderCamera(const QString& readerNumber, shell::ShellPrompts& prompts, PhotoTaken taken,
                 QWidget* parent = nullptr);
    ~ReaderCamera() override;

    static QString noCameraText();
    // Whether the machine has a camera at all.
    static bool cameraAvailable();
    // Where the frame of `readerNumber` is saved: IMG/<number>.BMP under the program folder, with the
    // characters a file name cannot hold replaced by "_".
    static QString photoPath(const QString& readerNumber);
    // Saves a grabbed frame for the reader and hands it on; false when the file cannot be written.
    bool keepFrame(const QImage& frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startVideo();
    void stopVideo();

    QString m_number;
    shell::ShellPrompts& m_prompts;
    PhotoTaken m_taken;
    QVideoWidget* Video = nullptr;
    QLabel* Picture1 = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdStop = nullptr;
    QCamera* m_camera = nullptr;
    QMediaCaptureSession* m_session = nullptr;
    QImageCapture* m_capture = nullptr;
};

} // namespace lendora::readers
