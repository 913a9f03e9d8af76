#pragma once
// "数码相机采集照片": opens the camera of CapCfg.ini through the loader, previews, shoots,
// has the portrait cropped automatically or by hand, and leaves the chosen photo as "temp.jpg"
// in the program folder for the registration window.

#include <QDialog>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace kel {

class TCapOpe;

class TFrm_CapPic : public QDialog {
public:
    explicit TFrm_CapPic(QWidget* parent = nullptr);
    ~TFrm_CapPic() override;

    QPushButton* Btn_CapOpen;
    QPushButton* Btn_CloseCap;
    QPushButton* Btn_CapPic;
    QPushButton* Btn_SaveCfg;
    QPushButton* Btn_CutCap;
    QPushButton* Btn_View;
    QPushButton* Btn_Close;
    QLabel* imgImg_Curr; // the portrait after a manual crop
    QFrame* Panel1;      // "预览": the Canon driver paints the live preview into it

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override; // Escape too: the camera is closed whatever way it ends
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void Btn_CapOpenClick();
    void Btn_CloseCapClick();
    void Btn_SaveCfgClick();
    void Btn_ViewClick();
    void Btn_CapPicClick();
    void Btn_CutCapClick();
    // Asks "确认保存相片吗？" and copies CutFile to "temp.jpg"; false when declined.
    bool SavePhoto();
    void setOpened(bool opened);
    void releaseLoader();

    std::unique_ptr<TCapOpe> ope_;
};

// The registration window's camera capture: the window, modal, with no owner.
void ShowfrmCapPic();

} // namespace kel
