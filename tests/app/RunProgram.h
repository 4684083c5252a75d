// Runs the built program in a folder of the test's own and collects what it printed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace velkorin::test {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

struct RunOptions {
  std::string stdinData;                 // fed to standard input, then it is closed
  std::vector<std::string> environment;  // extra NAME=value entries
  std::string workingDir;                // empty: the test's own
  std::string stdoutFile;                // standard output goes to this file instead
  bool stdoutReaderClosed = false;       // standard output is a pipe nobody reads any more
};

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
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "VELKORIN_", 9) != 0) envStrings.emplace_back(*e);
  }
  envStrings.insert(envStrings.end(), options.environment.begin(), options.environment.end());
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

// A copy of the built program in its own folder: relative names resolve against that folder.
class ProgramCopy {
 public:
  ProgramCopy() {
    exe_ = dir_.File("velkorin");
    std::filesystem::copy_file(VELKORIN_EXE, exe_);
  }
  const TempDir& Dir() const { return dir_; }
  std::string File(std::string_view name) const { return dir_.File(name); }
  const std::string& Exe() const { return exe_; }
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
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
