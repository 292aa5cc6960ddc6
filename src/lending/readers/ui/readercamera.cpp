/*
 * Shows live video from the first camera and saves a captured frame as a BMP for one reader.
 * startVideo builds the camera, capture session and image capture, routes them to the video widget
 * and enables 保存图像. That button asks for a capture, and its imageCaptured signal reaches
 * keepFrame, which writes the file at photoPath, shows a scaled copy and hands the path to the
 * PhotoTaken callback. stopVideo runs before each start, on close and in the destructor, so at
 * most one camera is open at a time.
 */
#include "lending/readers/ui/readercamera.h"

#include "core/paths.h"
#include "lending/shell/shellprompts.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVideoWidget>

using namespace Qt::StringLiterals;

namespace lendora::readers {

ReaderCamera::ReaderCamera(const QString& readerNumber, shell::ShellPrompts& prompts, PhotoTaken taken, QWidget* parent)
    : QDialog(parent)
    , m_number(readerNumber.trimmed())
    , m_prompts(prompts)
    , m_taken(std::move(taken)) {
    setObjectName(u"FZX"_s);
    setWindowTitle(u"读者照相"_s);
    // The live picture sits on a dark panel so the operator sees where it will appear.
    auto* screen = new QFrame(this);
    screen->setFrameShape(QFrame::StyledPanel);
    screen->setStyleSheet(u"background: #202020;"_s);
    screen->setFixedSize(169, 225);
    Video = new QVideoWidget(screen);
    Video->setObjectName(u"Video"_s);
    // With the 169×225 panel, a 2-pixel margin on each side leaves 165×221 for the video.
    Video->setGeometry(2, 2, 165, 221);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(u"Picture1"_s);
    Picture1->setFixedSize(169, 225);
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->setAlignment(Qt::AlignCenter);
    cmdStart = new QPushButton(u"启动视频"_s, this);
    cmdStart->setObjectName(u"cmdStart"_s);
    cmdSave = new QPushButton(u"保存图像"_s, this);
    cmdSave->setObjectName(u"cmdSave"_s);
    // Save stays disabled until a video is started.
    cmdSave->setEnabled(false);
    cmdStop = new QPushButton(u"关闭视频"_s, this);
    cmdStop->setObjectName(u"cmdStop"_s);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"视频"_s, this), 0, 0);
    grid->addWidget(new QLabel(u"照片"_s, this), 0, 1);
    grid->addWidget(screen, 1, 0);
    grid->addWidget(Picture1, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdStop);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(cmdStart, &QPushButton::clicked, this, &ReaderCamera::startVideo);
    connect(cmdStop, &QPushButton::clicked, this, &ReaderCamera::stopVideo);
    connect(cmdSave, &QPushButton::clicked, this, [this] {
        // A click while no capture exists or the capture is not ready is ignored.
        if (m_capture && m_capture->isReadyForCapture()) {
            m_capture->capture();
        }
    });
}

ReaderCamera::~ReaderCamera() {
    // Releases the camera even when the dialog is destroyed without being closed.
    stopVideo();
}

QString ReaderCamera::noCameraText() {
    return u"没有找到摄像头，无法照相！请检查摄像头是否连接好。"_s;
}

bool ReaderCamera::cameraAvailable() {
    return !QMediaDevices::videoInputs().isEmpty();
}

QString ReaderCamera::photoPath(const QString& readerNumber) {
    // The number names a file: whatever it holds, the file stays inside IMG.
    QString name = readerNumber.trimmed();
    for (QChar& c : name) {
        // Control characters and the characters file names cannot hold become "_"; for example
        // "A/01" becomes "A_01", so the file stays directly inside IMG.
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c)) {
            c = u'_';
        }
    }
    // An empty number gives "_" and ".x" gives "_.x", so no name is bare or starts with a dot.
    if (name.isEmpty() || name.startsWith(u'.')) {
        name.prepend(u'_');
    }
    return programFile(u"IMG/"_s + name + u".BMP"_s);
}

void ReaderCamera::startVideo() {
    // Tearing down the old session first keeps repeated 启动视频 clicks from opening a second camera.
    stopVideo();
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        m_prompts.inform(this, noCameraText());
        return;
    }
    m_camera = new QCamera(cameras.first(), this);
    m_session = new QMediaCaptureSession(this);
    m_capture = new QImageCapture(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoOutput(Video);
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage& frame) { keepFrame(frame); });
    // A camera error stops the video and shows the same text as having no camera.
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString&) {
        stopVideo();
        m_prompts.inform(this, noCameraText());
    });
    m_camera->start();
    cmdSave->setEnabled(true);
}

void ReaderCamera::stopVideo() {
    // The camera is stopped before deletion; all three pointers are reset so a later stop or start
    // sees no session.
    if (m_camera) {
        m_camera->stop();
    }
    delete m_capture;
    delete m_session;
    delete m_camera;
    m_capture = nullptr;
    m_session = nullptr;
    m_camera = nullptr;
    if (cmdSave) {
        cmdSave->setEnabled(false);
    }
}

bool ReaderCamera::keepFrame(const QImage& frame) {
    const QString path = photoPath(m_number);
    // Creates the IMG folder if it is missing, before the save is tried.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // On a null frame or a failed write, the callback is not called and the preview keeps its old
    // picture.
    if (frame.isNull() || !frame.save(path, "BMP")) {
        m_prompts.inform(this, u"照片保存失败！"_s);
        return false;
    }
    Picture1->setPixmap(
        QPixmap::fromImage(frame.scaled(Picture1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The callback may be empty; the file is saved either way.
    if (m_taken) {
        m_taken(path);
    }
    return true;
}

void ReaderCamera::closeEvent(QCloseEvent* event) {
    stopVideo();
    QDialog::closeEvent(event);
}

} // namespace lendora::readers
