#pragma once
// The device pages of a V4L2 capture: picture adjustments (every user control of the
// device, applied as it is moved) and the video input. Small modal Qt dialogs, installed as
// the capture's dialog host (CaptureDialogHost.h).

#include <QDialog>
#include <string>
#include <vector>

#include "libs/mevik/video/V4L2Device.h"

class QComboBox;
class QLabel;

class CCaptureAdjustDialog : public QDialog {
    Q_OBJECT
public:
    // UI thread. The page of the node; shows a note when the node cannot be opened.
    CCaptureAdjustDialog(const std::string& devicePath, QWidget* parent);

    // The controls listed (for tests and the reset button).
    int GetControlCount() const { return static_cast<int>(m_controls.size()); }

private:
    CV4L2Device m_device;
    std::vector<tag_V4L2_CONTROL> m_controls;
};

class CCaptureInputDialog : public QDialog {
    Q_OBJECT
public:
    CCaptureInputDialog(const std::string& devicePath, QWidget* parent);
    int GetInputCount() const { return static_cast<int>(m_inputs.size()); }

private:
    void Apply();

    CV4L2Device m_device;
    std::vector<tag_V4L2_INPUT> m_inputs;
    QComboBox* m_pCombo = nullptr;  // child of the dialog
    QLabel* m_pNote = nullptr;      // child of the dialog
};

// UI thread, after the Qt application exists: makes the pages above the capture's pages.
void InstallCaptureDialogHost();
