/*
 * Runs the digital camera window: it owns a TCapOpe from its first showing until it closes, and
 * its buttons drive the camera through it. Both crops work on the file named in CapState::CutFile,
 * which each handler sets before calling the loader. The automatic crop writes straight to
 * temp.jpg in the program folder, while the manual one works on the driver's own picture and
 * SavePhoto copies it there once the operator agrees. Handlers return at once when the loader is
 * gone.
 */
#include "capture/TFrm_CapPic.h"

#include "capture/CapOpe.h"
#include "common/AppPaths.h"
#include "common/DriverPictures.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace kel {

namespace {
QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

const QString kTempPhoto = QStringLiteral("temp.jpg");
} // namespace

TFrm_CapPic::TFrm_CapPic(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frm_CapPic"));
    setWindowTitle(QStringLiteral("数码相机采集照片"));

    imgImg_Curr = new QLabel(this);
    imgImg_Curr->setObjectName(QStringLiteral("imgImg_Curr"));
    imgImg_Curr->setScaledContents(true);
    // The picture is a backdrop filling the whole window, stretched to fit by resizeEvent and
    // scaled contents. It goes to the bottom of the stack, and the group box and panel fill their
    // own background so that it does not show through them.
    imgImg_Curr->lower();

    auto* box = new QGroupBox(QStringLiteral("操作"), this);
    box->setAutoFillBackground(true);
    Btn_CapOpen = makeButton(QStringLiteral("Btn_CapOpen"), QStringLiteral("打开相机"), box);
    Btn_CloseCap = makeButton(QStringLiteral("Btn_CloseCap"), QStringLiteral("关闭相机"), box);
    Btn_CapPic = makeButton(QStringLiteral("Btn_CapPic"), QStringLiteral("采集照片"), box);
    Btn_SaveCfg = makeButton(QStringLiteral("Btn_SaveCfg"), QStringLiteral("相机参数调整"), box);
    Btn_CutCap = makeButton(QStringLiteral("Btn_CutCap"), QStringLiteral("手工切割照片"), box);
    Btn_Close = makeButton(QStringLiteral("Btn_Close"), QStringLiteral("退出"), box);
    auto* buttons = new QVBoxLayout(box);
    for (QPushButton* b :
         {Btn_CapOpen, Btn_CloseCap, Btn_CapPic, Btn_SaveCfg, Btn_CutCap, Btn_Close})
        buttons->addWidget(b);

    Btn_View = makeButton(QStringLiteral("Btn_View"), QStringLiteral("开始预览"), this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A fixed size keeps the driver's painting area constant when the window is resized.
    Panel1->setFixedSize(297, 242);
    Panel1->setAutoFillBackground(true);
    auto* caption = new QLabel(QStringLiteral("预览"), Panel1);
    caption->setAlignment(Qt::AlignCenter);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addWidget(caption);

    auto* left = new QVBoxLayout;
    left->addWidget(box);
    left->addWidget(Btn_View);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(Panel1, 0, Qt::AlignTop);
    setLayout(layout);
    resize(480, 270);

    // Ties a button to a member handler and runs it inside guard. The handler pointer is captured
    // by value because the lambda outlives this call.
    auto on = [this](QPushButton* b, void (TFrm_CapPic::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { guard([&] { (this->*handler)(); }); });
    };
    on(Btn_CloseCap, &TFrm_CapPic::Btn_CloseCapClick);
    on(Btn_SaveCfg, &TFrm_CapPic::Btn_SaveCfgClick);
    on(Btn_CapPic, &TFrm_CapPic::Btn_CapPicClick);
    on(Btn_CutCap, &TFrm_CapPic::Btn_CutCapClick);
    // Open and preview swallow whatever goes wrong inside them without a word.
    connect(Btn_CapOpen, &QPushButton::clicked, this, [this] {
        try {
            Btn_CapOpenClick();
        } catch (...) {
        }
    });
    connect(Btn_View, &QPushButton::clicked, this, [this] {
        try {
            Btn_ViewClick();
        } catch (...) {
        }
    });
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::close);
    setOpened(false);
}

TFrm_CapPic::~TFrm_CapPic() {
    // Before the panel goes: the driver stops painting into it when the camera closes.
    releaseLoader();
}

void TFrm_CapPic::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come more than once, for example after the window was minimised. The test
    // keeps the running loader, with its open camera, from being replaced.
    if (!ope_)
        guard([&] { FormShow(); });
}

void TFrm_CapPic::FormShow() {
    // Built when the window is shown, so an error box from loading the portrait library appears
    // then and not during construction.
    ope_ = std::make_unique<TCapOpe>();
    setOpened(false);
    // The session starts without a photo, so a temp.jpg found afterwards was written since the
    // window opened.
    QFile::remove(AppFile(kTempPhoto));
}

void TFrm_CapPic::closeEvent(QCloseEvent* event) {
    releaseLoader();
    QDialog::closeEvent(event);
}

void TFrm_CapPic::done(int result) {
    releaseLoader();
    QDialog::done(result);
}

void TFrm_CapPic::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    imgImg_Curr->setGeometry(rect());
}

// Reached from closeEvent, done and the destructor, often more than once for one closing.
// Resetting an empty pointer does nothing, so the repeats are harmless.
void TFrm_CapPic::releaseLoader() {
    ope_.reset(); // closes the camera (and its preview) and frees the libraries
}

// Sets the buttons for a closed or open camera. Btn_CapOpenClick loosens this afterwards for the
// two picture buttons.
void TFrm_CapPic::setOpened(bool opened) {
    Btn_CapOpen->setEnabled(!opened);
    for (QPushButton* b : {Btn_SaveCfg, Btn_CapPic, Btn_CloseCap, Btn_CutCap, Btn_View})
        b->setEnabled(opened);
    Btn_Close->setEnabled(true);
}

void TFrm_CapPic::Btn_CapOpenClick() {
    if (!ope_)
        return;
    // Also succeeds when no driver is selected, since driverCall then has nothing to call. This is
    // where CamOpened is raised; the loader itself only lowers it.
    if (ope_->OpenCamera() == kCapSuccess) {
        capState().CamOpened = true;
        setOpened(true);
    }
    // Even with the camera not open: capture then asks for it, the manual crop works on the
    // picture already in the folder.
    Btn_CapPic->setEnabled(true);
    Btn_CutCap->setEnabled(true);
}

void TFrm_CapPic::Btn_CloseCapClick() {
    if (!ope_)
        return;
    // When closing fails the buttons stay as they are, so the operator can try again.
    if (ope_->CloseCamera() == kCapSuccess) {
        setOpened(false);
        Btn_View->setText(QStringLiteral("开始预览")); // closing ended the preview
    }
}

void TFrm_CapPic::Btn_SaveCfgClick() {
    if (ope_)
        ope_->AdjustSettings();
}

void TFrm_CapPic::Btn_ViewClick() {
    if (!ope_)
        return;
    // The driver paints into Panel1, so the panel must outlive the preview. That is why the loader
    // is released before the child widgets are destroyed.
    if (ope_->TogglePreview(Panel1) != kCapSuccess)
        return;
    Btn_View->setText(Btn_View->text() == QStringLiteral("开始预览") ? QStringLiteral("停止预览")
                                                                     : QStringLiteral("开始预览"));
}

void TFrm_CapPic::Btn_CapPicClick() {
    if (!ope_)
        return;
    CapState& s = capState();
    // Set before Capture, which crops whatever file this names.
    s.CutFile = AppFile(kTempPhoto);
    if (!s.CamOpened) {
        ShowError(QStringLiteral("先打开相机"));
        return;
    }
    // The automatic crop writes "temp.jpg" itself: what an earlier save left there comes back
    // when the operator declines this portrait.
    QByteArray earlier;
    // Kept apart from the bytes, so that an earlier file that was empty is not mistaken for no
    // file at all.
    bool hadEarlier = false;
    {
        // The inner scope closes the file before the crop writes to the same path.
        QFile f(s.CutFile);
        if (f.open(QIODevice::ReadOnly)) {
            earlier = f.readAll();
            hadEarlier = true;
        }
    }
    if (ope_->Capture() != kCapSuccess) {
        ShowInfo(QStringLiteral("自动剪切没有成功，请手工剪切"));
        return;
    }
    // Here CutFile is temp.jpg itself, so SavePhoto only asks and copies nothing. False means the
    // operator declined, and the lines below then undo the crop.
    if (SavePhoto())
        return;
    if (hadEarlier) {
        // QSaveFile writes to a temporary file and renames it on commit, so an interrupted restore
        // does not leave half a picture.
        QSaveFile back(s.CutFile);
        if (back.open(QIODevice::WriteOnly)) {
            back.write(earlier);
            back.commit();
        }
    } else {
        // There was no photo before, so the declined portrait is removed and not left to be taken
        // for a saved one.
        QFile::remove(s.CutFile);
    }
}

void TFrm_CapPic::Btn_CutCapClick() {
    if (!ope_)
        return;
    CapState& s = capState();
    // The newest shot of whichever camera took it; the framed portrait replaces it.
    s.CutFile = NewestDriverPicture(AppPath());
    if (s.CutFile.isEmpty()) {
        ShowInfo(QStringLiteral("没有相机拍摄的照片，请先采集照片"));
        return;
    }
    if (ope_->ManualCut() != kCapSuccess) {
        ShowInfo(QStringLiteral("手工剪切没有成功"));
        return;
    }
    // Loaded after the crop, so the operator sees the finished portrait behind the question that
    // SavePhoto asks. Declining leaves temp.jpg alone, but the driver's picture stays cropped.
    imgImg_Curr->setPixmap(QPixmap(s.CutFile));
    SavePhoto();
}

// Returns false only when the operator declines. True means the question was accepted, not that
// the copy succeeded, so callers must not read it as proof of a stored file.
bool TFrm_CapPic::SavePhoto() {
    if (!AskOkCancel(QStringLiteral("确认保存相片吗？"), QStringLiteral("保存相片")))
        return false;
    const QString source = capState().CutFile;
    const QString target = AppFile(kTempPhoto);
    // Copying a file onto itself is avoided; this is the path of the automatic crop.
    if (source == target)
        return true;
    // All or nothing: a failed copy leaves "temp.jpg" as it was, and says nothing.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return true;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return true;
    out.write(in.readAll());
    out.commit();
    return true;
}

void ShowfrmCapPic() {
    // The window lives on the stack, so the camera and the libraries are released by the time this
    // returns.
    TFrm_CapPic window(nullptr);
    window.exec();
}

} // namespace kel
