/*
 * Builds the two device pages and hands them to the capture code through a host object. When a
 * page is requested, the host turns the owner handle into a parent widget and runs a dialog that
 * opens the device node itself and fills its widgets from what the device lists. The adjustment
 * page writes each change to the device at once, whereas the input page writes only when OK is
 * pressed. In both, a device that cannot be opened leaves the list empty, which brings up a note.
 */
#include "libs/mevik/render/CaptureDevicePages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cerrno>

#include "libs/mevik/video/CaptureDialogHost.h"
#include "platform/window/CWnd.h"

namespace {

// A handle without a window gives a null parent, and the page then opens as a top-level dialog.
QWidget* ParentOf(HWND owner) {
    CWnd* wnd = CWnd::FromHandle(owner);
    return wnd ? wnd->GetWidget() : nullptr;
}

class CQtCaptureDialogHost : public ICaptureDialogHost {
public:
    void ShowAdjustPage(const std::string& devicePath, HWND owner) override {
        // The dialog lives on the stack and exec() blocks until it is closed, so the dialog's
        // device object exists only while the page is showing.
        CCaptureAdjustDialog dlg(devicePath, ParentOf(owner));
        dlg.exec();
    }
    void ShowInputPage(const std::string& devicePath, HWND owner) override {
        CCaptureInputDialog dlg(devicePath, ParentOf(owner));
        dlg.exec();
    }
};

}  // namespace

CCaptureAdjustDialog::CCaptureAdjustDialog(const std::string& devicePath, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Video adjustments"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    if (m_device.Open(devicePath)) m_controls = m_device.ListControls();
    if (m_controls.empty())
        form->addRow(new QLabel(tr("This device has no adjustments."), this));
    // One closure per control that has a default; the widget pointers they capture are children of
    // the dialog. Buttons add none, as they hold no value.
    std::vector<std::function<void()>> resets;
    for (const tag_V4L2_CONTROL& c : m_controls) {
        const QString name = QString::fromUtf8(c.strName.c_str());
        const uint32_t id = c.dwId;
        switch (c.kind) {
        case tag_V4L2_CONTROL::kInteger: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setRange(c.nMin, c.nMax);
            slider->setSingleStep(c.nStep);
            slider->setValue(c.nValue);
            // Connected after setValue, so filling the page does not write the current value back
            // to the device. The same order is kept for the check box and the menu.
            connect(slider, &QSlider::valueChanged, this, [this, id](int v) { m_device.SetControl(id, v); });
            // The reset only moves the widget; its change signal then writes the default to the
            // device. A widget already at its default emits nothing, so nothing is written.
            resets.push_back([slider, d = c.nDefault] { slider->setValue(d); });
            form->addRow(name, slider);
            break;
        }
        case tag_V4L2_CONTROL::kBoolean: {
            auto* box = new QCheckBox(this);
            box->setChecked(c.nValue != 0);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { m_device.SetControl(id, on ? 1 : 0); });
            resets.push_back([box, d = c.nDefault] { box->setChecked(d != 0); });
            form->addRow(name, box);
            break;
        }
        case tag_V4L2_CONTROL::kMenu: {
            auto* combo = new QComboBox(this);
            // The menu value is stored as item data because it can differ from the row: with
            // values 0 and 2, row 1 stands for value 2.
            for (const auto& item : c.menu) combo->addItem(QString::fromUtf8(item.second.c_str()), item.first);
            combo->setCurrentIndex(combo->findData(c.nValue));
            connect(combo, &QComboBox::currentIndexChanged, this, [this, id, combo](int) {
                m_device.SetControl(id, combo->currentData().toInt());
            });
            resets.push_back([combo, d = c.nDefault] { combo->setCurrentIndex(combo->findData(d)); });
            form->addRow(name, combo);
            break;
        }
        case tag_V4L2_CONTROL::kButton: {
            auto* button = new QPushButton(name, this);
            connect(button, &QPushButton::clicked, this, [this, id] { m_device.SetControl(id, 1); });
            form->addRow(button);
            break;
        }
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Close, this);
    // Close has the reject role, so it arrives as rejected. RestoreDefaults has neither the accept
    // nor the reject role and needs its own click handler below.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [resets] {
                for (const auto& r : resets) r();
            });
    layout->addWidget(buttons);
}

CCaptureInputDialog::CCaptureInputDialog(const std::string& devicePath, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Video input"));
    auto* layout = new QVBoxLayout(this);
    m_pCombo = new QComboBox(this);
    m_pNote = new QLabel(this);
    layout->addWidget(m_pCombo);
    layout->addWidget(m_pNote);
    if (m_device.Open(devicePath)) m_inputs = m_device.ListInputs();
    for (const tag_V4L2_INPUT& in : m_inputs)
        m_pCombo->addItem(QString::fromUtf8(in.strName.c_str()), static_cast<int>(in.dwIndex));
    const int current = m_device.GetInput();
    // Without a known current input the combo stays on its first entry, which Qt selects when it
    // is added.
    if (current >= 0) m_pCombo->setCurrentIndex(m_pCombo->findData(current));
    if (m_inputs.empty()) m_pNote->setText(tr("This device has no inputs to choose."));
    // With a single input there is nothing to choose, so the combo only displays it.
    m_pCombo->setEnabled(m_inputs.size() > 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Closes the dialog when the input was switched or needs no switch; after a refusal it stays open
// with a note, so that another input can be tried.
void CCaptureInputDialog::Apply() {
    // An empty list or an unchanged choice counts as success without touching the device, so OK
    // still works while the device is busy.
    if (m_pCombo->currentIndex() < 0 ||
        m_pCombo->currentData().toInt() == m_device.GetInput()) {
        accept();
        return;
    }
    if (m_device.SetInput(static_cast<uint32_t>(m_pCombo->currentData().toInt()))) {
        accept();
        return;
    }
    // errno is tested before tr and setText run, because later library calls may overwrite it.
    m_pNote->setText(errno == EBUSY ? tr("The input cannot change while the device captures.")
                                    : tr("The device refused this input."));
}

void InstallCaptureDialogHost() { SetCaptureDialogHost(std::make_shared<CQtCaptureDialogHost>()); }
