// Runs the built engine as a child process for end-to-end tests.
//
//   EngineSandbox box;                       // temp dir: program link, bitbases, home/
//   box.writeFile("morvek.rc", "search.ncpus=2\n");
//   EngineProcess engine;
//   ASSERT_TRUE(engine.start(box, {"-t"}));
//   std::string line;
//   ASSERT_TRUE(engine.readLine(line));      // "Morvek 1.0"
//   engine.send("quit");
//   EXPECT_EQ(engine.wait(), 0);
//   std::string err = engine.errText();      // everything on its error stream
//
// The engine runs in the sandbox directory with HOME set to box.home(); its
// standard output comes through a pipe (read line by line with a timeout),
// its error stream goes to a file in the sandbox. Timeouts only guard against
// a hanging engine; no test should depend on how fast it answers.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef MORVEK_BINARY_DIR
#error "MORVEK_BINARY_DIR must name the build directory"
#endif

extern char** environ;

namespace e2e {

constexpr int DefaultTimeoutMs = 30000;

inline std::string binary_dir() { return MORVEK_BINARY_DIR; }

// A fresh temporary directory holding a link to the built engine and, unless
// told otherwise, links to the bitbase files beside it, plus an empty home
// directory. Removed with everything in it on destruction.
class EngineSandbox {
 public:
  explicit EngineSandbox(bool withBitbases = true) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvek-e2e-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return;
    root = buf.data();
    std::error_code ec;
    std::filesystem::create_directory(home(), ec);
    std::filesystem::create_symlink(binary_dir() + "/derired", program(), ec);
    if (withBitbases) {
      linkFromBuild("kpk-w.bit");
      linkFromBuild("kpk-b.bit");
    }
  }
  // MORVEK_KEEP_SANDBOX=1 keeps the directories for a look after a failure.
  ~EngineSandbox() {
    if (root.empty() || std::getenv("MORVEK_KEEP_SANDBOX")) return;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  EngineSandbox(const EngineSandbox&) = delete;
  EngineSandbox& operator=(const EngineSandbox&) = delete;

  bool ok() const { return !root.empty(); }
  const std::string& dir() const { return root; }
  std::string home() const { return root + "/home"; }
  std::string program() const { return root + "/derired"; }
  std::string path(const std::string& rel) const { return root + "/" + rel; }

  // Links a file of the build directory (for example another data file) into the sandbox.
  void linkFromBuild(const std::string& name) const {
    std::error_code ec;
    std::filesystem::create_symlink(binary_dir() + "/" + name, path(name), ec);
  }
  void writeFile(const std::string& rel, const std::string& text) const {
    std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string readFile(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }

 private:
  std::string root;
};

// One run of the engine with pipes to its standard input and output.
class EngineProcess {
 public:
  EngineProcess() = default;
  ~EngineProcess() {
    closeInput();
    closeOutput();
    if (child > 0) {
      ::kill(child, SIGKILL);
      int status;
      ::waitpid(child, &status, 0);
    }
  }
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Starts the sandbox's program link with the given arguments, in the
  // sandbox directory, HOME = box.home(). extraEnv holds NAME=value entries.
  bool start(const EngineSandbox& box, const std::vector<std::string>& args = {},
             const std::vector<std::string>& extraEnv = {}) {
    static int runs = 0;  // one error file per run, also for runs in one sandbox
    return startProgram(box.program(), args, box.dir(), box.home(),
                        box.path("stderr-" + std::to_string(++runs) + ".txt"), extraEnv);
  }

  // The general form: any program path (it becomes argv[0]), working directory,
  // HOME (empty: HOME unset) and a file for the error stream.
  bool startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& homeDir, const std::string& errFile,
                    const std::vector<std::string>& extraEnv = {}) {
    // A write to an engine that has gone must fail, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    errPath = errFile;
    int in[2], out[2];
    if (::pipe(in) != 0) return false;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // Everything the child needs is built before fork: only async-signal-safe
    // calls may run between fork and exec in a threaded process.
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "HOME=", 5) != 0) envStore.push_back(*e);
    }
    if (!homeDir.empty()) envStore.push_back("HOME=" + homeDir);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      if (err >= 0) ::close(err);
      return false;
    }
    if (pid == 0) {
      if (runAsOther && (::setgroups(0, nullptr) != 0 || ::setgid(runGid) != 0 || ::setuid(runUid) != 0))
        ::_exit(125);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (err >= 0) ::dup2(err, 2);
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    child = pid;
    ::close(in[0]);
    ::close(out[1]);
    if (err >= 0) ::close(err);
    toChild = in[1];
    fromChild = out[0];
    ::fcntl(toChild, F_SETFD, FD_CLOEXEC);
    ::fcntl(fromChild, F_SETFD, FD_CLOEXEC);
    return true;
  }

  // The next start runs the engine as that user and group (the caller must
  // be root), for tests in which file permissions have to bind.
  void runAs(uid_t uid, gid_t gid) {
    runAsOther = true;
    runUid = uid;
    runGid = gid;
  }

  // Writes text + "\n"; false once the engine no longer reads.
  bool send(const std::string& line) { return sendRaw(line + "\n"); }

  bool sendRaw(const std::string& text) {
    if (toChild < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(toChild, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  // End of input for the engine.
  void closeInput() {
    if (toChild >= 0) ::close(toChild);
    toChild = -1;
  }

  // Stops reading the engine's output: its next write fails.
  void closeOutput() {
    if (fromChild >= 0) ::close(fromChild);
    fromChild = -1;
  }

  // Next line of standard output, without its newline (nothing else is
  // stripped). False on timeout or
  // at end of output (then eof() is true).
  bool readLine(std::string& line, int timeoutMs = DefaultTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = buffer.find('\n');
      if (nl != std::string::npos) {
        line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return true;
      }
      if (atEof) {
        if (buffer.empty()) return false;
        line.swap(buffer);  // a last line without its newline
        buffer.clear();
        return true;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0 || !fill(int(left))) return false;
    }
  }

  // Reads lines until one begins with prefix; the lines before it are kept
  // in skipped (when given). False when none came in time.
  bool expectLine(const std::string& prefix, std::string* found = nullptr, int timeoutMs = DefaultTimeoutMs,
                  std::vector<std::string>* skipped = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0 || !readLine(line, int(left))) return false;
      if (line.compare(0, prefix.size(), prefix) == 0) {
        if (found) *found = line;
        return true;
      }
      if (skipped) skipped->push_back(line);
    }
  }

  // Every remaining line up to the end of output (or the timeout).
  std::vector<std::string> readAll(int timeoutMs = DefaultTimeoutMs) {
    std::vector<std::string> lines;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0 || !readLine(line, int(left))) break;
      lines.push_back(line);
    }
    return lines;
  }

  bool eof() const { return atEof && buffer.empty(); }

  // Waits for the engine to end: its exit status (0..255), 128 + the signal
  // that killed it, or -1 when it did not end in time (it is then killed).
  int wait(int timeoutMs = DefaultTimeoutMs) {
    if (child <= 0) return exitStatus;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(child, &status, WNOHANG);
      if (r == child) {
        child = -1;
        exitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                     : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                           : -1;
        return exitStatus;
      }
      if (r < 0 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        child = -1;
        exitStatus = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Everything the engine wrote on its error stream so far.
  std::string errText() const {
    std::ifstream in(errPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  pid_t pid() const { return child; }

 private:
  // Reads what the pipe holds, waiting at most timeoutMs; false on timeout.
  bool fill(int timeoutMs) {
    if (fromChild < 0) {
      atEof = true;
      return true;
    }
    pollfd p{fromChild, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) return true;
    if (r <= 0) return false;
    char chunk[4096];
    ssize_t n = ::read(fromChild, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      atEof = true;
      return true;
    }
    buffer.append(chunk, size_t(n));
    return true;
  }

  pid_t child = -1;
  bool runAsOther = false;
  uid_t runUid = 0;
  gid_t runGid = 0;
  int toChild = -1;
  int fromChild = -1;
  int exitStatus = -1;
  bool atEof = false;
  std::string buffer;
  std::string errPath;
};

// An engine in its own sandbox with every line it wrote kept in order, so
// that a test can wait for a line and look at what arrived between two
// points of the session.
class EngineSession {
 public:
  explicit EngineSession(const std::vector<std::string>& args = {}) { ok = process.start(box, args); }
  virtual ~EngineSession() { finish(); }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool started() const { return ok; }
  void send(const std::string& line) { process.send(line); }

  // Reads lines until one satisfies match and returns it; "" at the end of
  // output or after the timeout (a guard against hanging, not a measure).
  std::string waitFor(const std::function<bool(const std::string&)>& match, int timeoutMs = 120000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0 || !process.readLine(line, int(left))) return "";
      lines.push_back(line);
      if (match(line)) return line;
    }
  }
  std::string waitForPrefix(const std::string& prefix, int timeoutMs = 120000) {
    return waitFor([&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }, timeoutMs);
  }

  // The lines read from a mark on that begin with prefix.
  size_t mark() const { return lines.size(); }
  std::vector<std::string> linesSince(size_t from, const std::string& prefix = "") const {
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].compare(0, prefix.size(), prefix) == 0) out.push_back(lines[i]);
    return out;
  }
  const std::vector<std::string>& transcript() const { return lines; }

  // Ends the engine's input, reads the rest of its output; its exit status.
  int finish() {
    if (!done) {
      process.closeInput();
      for (const std::string& l : process.readAll(60000)) lines.push_back(l);
      status = process.wait(60000);
      done = true;
    }
    return status;
  }

  const EngineSandbox& sandbox() const { return box; }

 protected:
  EngineSandbox box;
  EngineProcess process;
  std::vector<std::string> lines;
  bool ok = false;
  bool done = false;
  int status = -1;
};

}  // namespace e2e
