#include "platform/window/FontAlias.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {

bool g_installed = false;

}  // namespace

QString GetCjkFontFamily() {
    const QStringList preferred = {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Serif CJK SC",
                                   "WenQuanYi Micro Hei", "AR PL UMing CN"};
    const QStringList families = QFontDatabase::families();
    for (const QString& p : preferred) {
        if (families.contains(p, Qt::CaseInsensitive)) {
            return p;
        }
    }
    // Any family that writes Simplified Chinese.
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return cjk.isEmpty() ? QString() : cjk.first();
}

void InstallFontAliases() {
    if (g_installed) {
        return;
    }
    g_installed = true;
    const QString cjk = GetCjkFontFamily();
    if (cjk.isEmpty()) {
        return;
    }
    // The Windows faces the program names, in their Chinese and Latin spellings.
    const QStringList faces = {QString::fromUtf8("宋体"),     QString::fromUtf8("黑体"),
                               QString::fromUtf8("新宋体"),   QString::fromUtf8("微软雅黑"),
                               QString::fromUtf8("楷体"),     "SimSun", "SimHei", "NSimSun",
                               "Microsoft YaHei"};
    for (const QString& f : faces) {
        QFont::insertSubstitution(f, cjk);
    }
    // Latin faces keep their own look where installed; Chinese glyphs in them fall back to
    // the CJK font.
    for (const QString& f : {QString("Arial"), QString("Tahoma"), QString("Verdana"),
                             QString("Times New Roman")}) {
        QFont::insertSubstitutions(f, {QString("DejaVu Sans"), cjk});
    }
}
