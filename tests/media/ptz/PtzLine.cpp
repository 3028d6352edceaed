/*
 * Points the serial port pattern at links in a test folder. The data root override comes first, so
 * that ResolvePath places the settings file under it.
 */
#include "media/ptz/PtzLine.h"

#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

PtzLines::PtzLines() {
    SetDataRootOverride(m_dir.Path());
    IniWriteString(ResolvePath("data\\nuvro.ini"), "serial", "port_pattern",
                   (m_dir.Path() + "/tty%u").c_str());
}

PtzLines::~PtzLines() { SetDataRootOverride(""); }

PtyPair& PtzLines::Attach(unsigned index) {
    m_ptys[index] = std::make_unique<PtyPair>();
    // symlink fails on an existing name, so attaching an index again needs the old link removed.
    unlink(PortPath(index).c_str());
    symlink(m_ptys[index]->SlavePath().c_str(), PortPath(index).c_str());
    return *m_ptys[index];
}

std::string PtzLines::PortPath(unsigned index) const {
    return m_dir.File("tty" + std::to_string(index));
}
