/*
 * Lets the user pick a font and a colour in one modal dialog and writes the result back into a
 * LOGFONT record. ChooseFontAndColor converts the record to a QFont, hands copies to the injected
 * chooser or else to the Qt one, and stores them only when the chooser answers true. The Qt
 * chooser embeds a QFontDialog as an ordinary child widget beside a colour button, so a single OK
 * or Cancel decides both values.
 */
#include "platform/window/FontColorDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/window/CWnd.h"
#include "platform/window/LogFontConvert.h"
#include "platform/window/QtConvert.h"

namespace {

// Not owned; null selects the built-in Qt chooser.
IFontColorChooser* g_chooser = nullptr;

void PaintSwatch(QPushButton* button, COLORREF color) {
    QPixmap swatch(32, 16);
    swatch.fill(ColorRefToQColor(color));
    button->setIcon(QIcon(swatch));
}

// Qt's chooser, embedded without its own buttons, with the script choice hidden.
class QtFontColorChooser : public IFontColorChooser {
public:
    bool Choose(CWnd* parent, QFont* font, COLORREF* color) override {
        QWidget* owner = parent != nullptr ? parent->GetWidget() : nullptr;
        // The top-level window of the parent becomes the owner, so the modal dialog belongs to the
        // whole window even when a child control asked for it. Without a parent the dialog has no
        // owner.
        QDialog dialog(owner != nullptr ? owner->window() : nullptr);
        dialog.setWindowTitle(QObject::tr("Font"));
        auto* fonts = new QFontDialog(*font, &dialog);
        fonts->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons |
                          QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
        // A QFontDialog is a window by default; the plain widget flag lets the layout place it
        // inside this dialog.
        fonts->setWindowFlags(Qt::Widget);
        // The only combo box of the chooser is its script choice; its label goes with it.
        for (QComboBox* combo : fonts->findChildren<QComboBox*>()) {
            combo->hide();
            for (QLabel* label : fonts->findChildren<QLabel*>()) {
                if (label->buddy() == combo) {
                    label->hide();
                }
            }
        }
        // Colour picks go to this local first, so cancelling the outer dialog discards them.
        COLORREF chosen = *color;
        auto* colorButton = new QPushButton(QObject::tr("Colour..."), &dialog);
        PaintSwatch(colorButton, chosen);
        // The lambda refers to locals of this function, which stay alive because exec below blocks
        // until the dialog closes.
        QObject::connect(
            colorButton, &QPushButton::clicked, &dialog, [&dialog, colorButton, &chosen] {
                const QColor c = QColorDialog::getColor(ColorRefToQColor(chosen), &dialog);
                // Cancelling the colour dialog yields an invalid colour, and the previous choice
                // then stays.
                if (c.isValid()) {
                    chosen = QColorToColorRef(c);
                    PaintSwatch(colorButton, chosen);
                }
            });
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* row = new QHBoxLayout;
        row->addWidget(colorButton);
        row->addStretch(1);
        row->addWidget(buttons);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(fonts);
        layout->addLayout(row);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        *font = fonts->currentFont();
        *color = chosen;
        return true;
    }
};

}  // namespace

void SetFontColorChooser(IFontColorChooser* chooser) {
    g_chooser = chooser;
}

bool ChooseFontAndColor(CWnd* parent, BYTE* logFont60, COLORREF* color) {
    static QtFontColorChooser qtChooser;
    IFontColorChooser* chooser = g_chooser != nullptr ? g_chooser : &qtChooser;
    // The chooser works on copies, so an implementation that changes them and then returns false
    // still leaves the caller's record and colour alone.
    QFont font = LogFontToQFont(logFont60);
    COLORREF c = *color;
    if (!chooser->Choose(parent, &font, &c)) {
        return false;
    }
    // Writes into the existing record, which is how the bytes that a QFont does not carry survive.
    QFontToLogFont(font, logFont60);
    *color = c & 0x00FFFFFFu;
    return true;
}
