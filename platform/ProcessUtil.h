#pragma once
// Starting and ending other programs.
//
// Programs are started from an argument vector with posix_spawn: no shell ever reads a
// command line, so no text from a setting or a peer can change what runs.
//
// Processes are found through /proc by their executable's file name (the name of the file
// that /proc/<pid>/exe points to, or, where that link cannot be read, of the first word
// of the command line), compared without regard to ASCII case. Only processes whose real
// and effective user are the caller's own are considered; the caller itself never is; no
// privilege is raised.
//
// Every function may be called from any thread.

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (a path; no PATH search) with the arguments argv[1..] and the caller's
// environment. The child is the caller's to reap (WaitProcess). Descriptors opened with
// O_CLOEXEC stay behind. False when argv is empty or the start fails.
bool SpawnProcess(const std::vector<std::string>& argv, pid_t* pid);
// The same with the caller's environment changed for the child: each "NAME=value" of
// `environment` replaces that variable (or adds it). Entries without '=' are ignored.
bool SpawnProcess(const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment, pid_t* pid);

// Waits up to timeoutMs (negative: without limit) for a child of the caller to end.
// True when it ended (its wait status in *status, which may be null); false on time-out
// or when pid is no child of the caller.
bool WaitProcess(pid_t pid, int timeoutMs, int* status);

// The ids of the caller's own processes whose executable file name equals `exeName`.
std::vector<pid_t> FindProcessesByName(const char* exeName);

// Ends (SIGKILL) every process that FindProcessesByName finds, and reaps those that are the
// caller's children. Returns how many were ended. Each process is checked again through a
// descriptor of its own before the signal goes, so a pid reused in between is left alone.
int KillProcessesByName(const char* exeName);

// The executable file name of a process as it is compared above ("" when unknown).
std::string GetProcessExeName(pid_t pid);
