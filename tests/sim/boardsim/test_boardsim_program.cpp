// The corvent-boardsim program: first line of output, control socket and
// FIFO, signals, end of input, the dump at exit.
#include "HostPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
  pid_t pid = -1;
  int in = -1;   // its standard input (a pipe: closing it ends the program)
  int out = -1;  // its standard output
  std::string firstLine;

  explicit Program(std::vector<std::string> args) {
    int inPipe[2], outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(inPipe[0], 0);
      dup2(outPipe[1], 1);
      close(inPipe[1]);
      close(outPipe[0]);
      std::vector<char*> argv;
      std::string exe = CORVENT_BOARDSIM;
      argv.push_back(exe.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    in = inPipe[1];
    out = outPipe[0];
    firstLine = readLine(5000);
  }
  ~Program() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string readLine(int timeoutMs) {
    std::string line;
    for (;;) {
      struct pollfd p = {out, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return line;
      char c;
      if (read(out, &c, 1) != 1 || c == '\n') return line;
      line.push_back(c);
    }
  }
  // Exit status once it has ended by itself (-1: still running after the time).
  int waitExit(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      struct pollfd none = {-1, 0, 0};
      poll(&none, 1, 10);
    }
    return -1;
  }
};

std::string ask(const std::string& socketPath, const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "no connection";
  }
  std::string msg = line + "\n";
  if (write(fd, msg.data(), msg.size()) < 0) return "write failed";
  std::string reply;
  char c;
  struct pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, 3000) > 0 && read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
  close(fd);
  return reply;
}

bool stateBecomes(const std::string& socketPath, const std::string& state) {
  for (int i = 0; i < 300; ++i) {
    if (ask(socketPath, "state") == state) return true;
    struct pollfd none = {-1, 0, 0};
    poll(&none, 1, 10);
  }
  return false;
}

TEST(BoardSimProgram, ControlSocketSignalsAndDumpAtExit) {
  char dir[] = "/tmp/boardsimprogXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string sock = std::string(dir) + "/ctl", dump = std::string(dir) + "/dump.s19";
  {
    Program p({"--board", "JARLOW", "--control-socket", sock, "--dump", dump});
    ASSERT_EQ(p.firstLine.rfind("/dev/pts/", 0), 0u) << p.firstLine;
    EXPECT_TRUE(stateBecomes(sock, "run"));
    EXPECT_EQ(ask(sock, "reset boot"), "ok");
    EXPECT_TRUE(stateBecomes(sock, "utilities-wait"));
    kill(p.pid, SIGUSR2);
    EXPECT_TRUE(stateBecomes(sock, "run"));
    kill(p.pid, SIGUSR1);
    EXPECT_TRUE(stateBecomes(sock, "utilities-wait"));
    EXPECT_EQ(ask(sock, "bogus"), "error unknown command");

    // Program a block through the pty, then quit: the dump holds it.
    simtest::HostPort host;
    ASSERT_TRUE(host.open(p.firstLine, 9600));
    host.flushInput();  // the run-mode banners from above
    std::vector<uint8_t> frame = {0x32, 0x0D, 0x00};
    frame.resize(3 + 64, 0xFF);
    frame[3] = 0x12;
    host.send(0xAA);
    ASSERT_EQ(host.read(1).size(), 1u);
    host.send(frame);
    ASSERT_EQ(host.read(1).size(), 1u);
    EXPECT_EQ(ask(sock, "quit"), "ok");
    EXPECT_EQ(p.waitExit(5000), 0);
  }
  std::ifstream d(dump);
  std::stringstream text;
  text << d.rdbuf();
  EXPECT_EQ(text.str(), "S1040D0012DC\r\nS9030000FC\r\n");
  EXPECT_NE(access(sock.c_str(), F_OK), 0) << "socket removed at exit";
  unlink(dump.c_str());
  rmdir(dir);
}

TEST(BoardSimProgram, FifoCommandsAndEndOfInput) {
  char dir[] = "/tmp/boardsimprogXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/ctl";
  Program p({"--board", "HALVERN", "--control", fifo});
  ASSERT_FALSE(p.firstLine.empty());
  simtest::HostPort host;
  ASSERT_TRUE(host.open(p.firstLine, 9600));
  host.drain(50);
  int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_GT(write(fd, "reset boot\n", 11), 0);
  close(fd);
  EXPECT_EQ(host.read(1), std::vector<uint8_t>{'?'});
  close(p.in);  // end of input on a pipe ends the program
  p.in = -1;
  EXPECT_EQ(p.waitExit(5000), 0);
  rmdir(dir);
}

TEST(BoardSimProgram, RejectsBadArguments) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"--board", "NOPE"}, {"--board", "BRENVIK", "--loader", "x"},
        {"--board", "BRENVIK", "--config", "0x100"}, {"--frobnicate"}}) {
    Program p(args);
    EXPECT_TRUE(p.firstLine.empty());
    EXPECT_NE(p.waitExit(5000), 0);
  }
}

}  // namespace
