/*
 * Pushes the stored enable and check flags to the button, once its window exists.
 */
#include "framework/window/CZRButton2.h"

void CZRButton2::ApplyState() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    EnableWindow(m_bEnable != 0 ? TRUE : FALSE);
    SetCheck(m_bCheck != 0 ? BST_CHECKED : BST_UNCHECKED);
}
