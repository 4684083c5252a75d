// Runs the built program in a folder of the test's own and collects what it printed.
#pragma once

#ifdef _WIN32
#include "platform/windows/Win32.h"

#include <ctime>
#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace velkorin::test {

// The program's file name, as the usage and version texts show it.
#ifdef _WIN32
constexpr char kProgramName[] = "velkorin.exe";
#else
constexpr char kProgramName[] = "velkorin";
#endif

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

struct RunOptions {
  std::string stdinData;                 // fed to standard input, then it is closed
  std::vector<std::string> environment;  // extra NAME=value entries
  std::string locale = "C";              // POSIX: LC_ALL, in place of the tests' own locale
  std::string workingDir;                // empty: the test's own
  std::string stdoutFile;                // standard output goes to this file instead
  bool stdoutReaderClosed = false;       // standard output is a pipe nobody reads any more
  bool rawLineEnds = false;              // Windows: keep CR LF in what was captured
};

// The suite's threaded run: with VELKORIN_TEST_RUN_THREADS=N in the tests' environment, every run
// of the program (named as kProgramName, with arguments) converts with N workers and a block
// boundary after every line; the other programs the tests run are left as they are.
inline void AddThreadedRun(const std::string& exe, std::vector<std::string>& args,
                           std::vector<std::string>& environment) {
  const char* threads = std::getenv("VELKORIN_TEST_RUN_THREADS");
  if (threads == nullptr || *threads == '\0') return;
  environment.emplace_back("VELKORIN_TEST_BLOCK_LINES=1");
  if (std::filesystem::path(exe).filename() == kProgramName && !args.empty())
    args.insert(args.begin(), std::string("--threads=") + threads);
}

// The console without progress lines, which a slow (sanitized or memchecked) build may print on
// the way.
inline std::string WithoutProgress(const std::string& out) {
  std::string kept;
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    std::string line = out.substr(at, end - at + 1);
    if (line.rfind("...processing line ", 0) != 0) kept += line;
  }
  return kept;
}

// Options with only extra environment entries, such as a code-page setting.
inline RunOptions WithEnvironment(std::vector<std::string> entries) {
  RunOptions options;
  options.environment = std::move(entries);
  return options;
}

#ifndef _WIN32

// Starts exe with args and waits for it; stdout and stderr are captured separately.
inline RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  int deadPipe[2] = {-1, -1};
  if (options.stdoutReaderClosed) {
    if (pipe(deadPipe)) std::abort();
    close(deadPipe[0]);
    posix_spawn_file_actions_adddup2(&actions, deadPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, deadPipe[1]);
  } else if (!options.stdoutFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(), O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  if (!options.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());

  std::vector<std::string> argStrings{exe};
  std::vector<std::string> extraEnvironment = options.environment;
  std::vector<std::string> programArgs = args;
  AddThreadedRun(exe, programArgs, extraEnvironment);
  argStrings.insert(argStrings.end(), programArgs.begin(), programArgs.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The console's encoding follows the locale: the tests' own is left out for the one asked for.
  std::vector<std::string> envStrings{"LC_ALL=" + options.locale};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "VELKORIN_", 9) != 0 && std::strncmp(*e, "LC_", 3) != 0 &&
        std::strncmp(*e, "LANG=", 5) != 0)
      envStrings.emplace_back(*e);
  }
  envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  if (deadPipe[1] >= 0) close(deadPipe[1]);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);

  RunResult result;
  size_t fed = 0;
  int inFd = inPipe[1];
  if (options.stdinData.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = outPipe[0], errFd = errPipe[0];
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    poll(fds, static_cast<nfds_t>(n), -1);
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = write(inFd, options.stdinData.data() + fed, options.stdinData.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        if (w < 0 || fed == options.stdinData.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == outFd ? result.out : result.err;
      if (r > 0) {
        target.append(buffer, static_cast<size_t>(r));
      } else {
        close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// Runs exe as RunProgram does, as an ordinary user when the tests run as root (a forked child
// gives up root first; see BecomeOrdinaryUser). Status -2: root could not be given up.
inline RunResult RunAsOrdinaryUser(const std::string& exe, const std::vector<std::string>& args,
                                   const RunOptions& options = {}) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(fds[0]);
    RunResult r;
    r.status = -2;
    if (BecomeOrdinaryUser()) r = RunProgram(exe, args, options);
    // The status and the length of out, then out and err.
    const std::string report =
        std::to_string(r.status) + " " + std::to_string(r.out.size()) + " " + r.out + r.err;
    for (size_t at = 0; at < report.size();) {
      const ssize_t n = write(fds[1], report.data() + at, report.size() - at);
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  RunResult result;
  const size_t first = report.find(' ');
  const size_t second = report.find(' ', first + 1);
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || second == std::string::npos)
    return result;
  result.status = std::stoi(report.substr(0, first));
  const size_t outSize = std::stoul(report.substr(first + 1, second - first - 1));
  result.out = report.substr(second + 1, outSize);
  result.err = report.substr(second + 1 + outSize);
  return result;
}

#else  // _WIN32

// One argument as the C runtime's command-line parser reads it back: quoted when it is empty or
// holds a blank or a quote; backslashes doubled only where a quote follows them.
inline std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

// The tests spell console lines with "\n"; the program ends them with CR LF. A line feed
// without its CR is left marked, so that it fails the comparison.
inline std::string FromConsole(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += "<bare LF>";
    out.push_back(bytes[i]);
  }
  return out;
}

inline void ReadAllFrom(HANDLE pipe, std::string& target) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) target.append(buffer, got);
}

// Starts exe with args through CreateProcess and waits for it; stdout and stderr are captured
// separately, each by a pipe of its own.
inline RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Each pipe: the child's end inheritable, ours not.
  auto makePipe = [&](HANDLE& read, HANDLE& write, bool childReads) {
    if (!CreatePipe(&read, &write, &inherit, 0)) std::abort();
    SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
  };
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  makePipe(inRead, inWrite, true);
  makePipe(outRead, outWrite, false);
  makePipe(errRead, errWrite, false);
  HANDLE childOut = outWrite;
  HANDLE extra = nullptr;  // a second handle for standard output, closed once the child has it
  if (options.stdoutReaderClosed) {
    HANDLE deadRead;
    makePipe(deadRead, extra, false);
    CloseHandle(deadRead);
    childOut = extra;
  } else if (!options.stdoutFile.empty()) {
    extra = CreateFileA(options.stdoutFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (extra == INVALID_HANDLE_VALUE) std::abort();
    childOut = extra;
  }

  std::vector<std::string> extraEnvironment = options.environment;
  std::vector<std::string> programArgs = args;
  AddThreadedRun(exe, programArgs, extraEnvironment);
  std::string commandLine = QuoteArgument(exe);
  for (const std::string& a : programArgs) commandLine += " " + QuoteArgument(a);

  // The environment as it is, less the program's own settings, plus the extra entries.
  std::string environment;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* e = block; *e; e += std::strlen(e) + 1) {
      if (std::strncmp(e, "VELKORIN_", 9) != 0) environment.append(e).push_back('\0');
    }
    FreeEnvironmentStringsA(block);
  }
  for (const std::string& e : extraEnvironment) environment.append(e).push_back('\0');
  environment.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = childOut;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                      environment.data(),
                      options.workingDir.empty() ? nullptr : options.workingDir.c_str(), &startup,
                      &process))
    std::abort();
  CloseHandle(process.hThread);
  for (HANDLE h : {inRead, outWrite, errWrite, extra}) {
    if (h) CloseHandle(h);
  }

  std::thread feeder([&] {
    DWORD written = 0;
    if (!options.stdinData.empty())
      ::WriteFile(inWrite, options.stdinData.data(), static_cast<DWORD>(options.stdinData.size()),
                  &written, nullptr);
    CloseHandle(inWrite);
  });
  RunResult result;
  std::thread errors([&] { ReadAllFrom(errRead, result.err); });
  ReadAllFrom(outRead, result.out);
  errors.join();
  feeder.join();
  CloseHandle(outRead);
  CloseHandle(errRead);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  result.status = GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  CloseHandle(process.hProcess);
  if (!options.rawLineEnds) {
    result.out = FromConsole(result.out);
    result.err = FromConsole(result.err);
  }
  return result;
}

// What the POSIX C library has under this name.
inline std::tm* localtime_r(const std::time_t* time, std::tm* local) {
  return localtime_s(local, time) == 0 ? local : nullptr;
}

#endif  // _WIN32

// A copy of the built program in its own folder, run with that folder as its working directory
// unless told otherwise: relative names resolve against that folder on every host.
class ProgramCopy {
 public:
  ProgramCopy() {
    exe_ = dir_.File(kProgramName);
    std::filesystem::copy_file(VELKORIN_EXE, exe_);
  }
  const TempDir& Dir() const { return dir_; }
  std::string File(std::string_view name) const { return dir_.File(name); }
  const std::string& Exe() const { return exe_; }
  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    if (options.workingDir.empty()) options.workingDir = dir_.Path().string();
    return RunProgram(exe_, args, options);
  }

 private:
  TempDir dir_;
  std::string exe_;
};

// Bytes from hex text: pairs of hex digits; blanks and line breaks between them are ignored.
inline std::string Hex(std::string_view text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

}  // namespace velkorin::test
