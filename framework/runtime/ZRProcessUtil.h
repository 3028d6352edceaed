#pragma once
// Ending running programs by their executable's name (the settings pages close the external
// settings tool this way before they start it again).

// Ends every running process of the caller's own user whose executable file name equals
// `exeName` without regard to case ("Tunora.exe" also ends "tunora.exe"). Processes of other
// users are left alone and no privilege is raised. Returns how many were ended. Any thread.
int KillProcessByName(const char* exeName);
