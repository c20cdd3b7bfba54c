// A scriptable stand-in for an outside tool. Usage: reelcraft_fake_tool SCRIPT [ARGS...]
// The test support installs it under a tool's name as a small wrapper that passes its script.
// Script lines, run in order (text arguments understand \n, \t, \\ and \xHH escapes):
//   print TEXT         write TEXT to standard output
//   eprint TEXT        write TEXT to standard error
//   cat FILE           copy FILE to standard output
//   flood BYTES        write BYTES bytes to standard output and standard error, interleaved
//   sleep SECONDS      sleep (fractions allowed)
//   ignore-term        ignore SIGTERM and SIGINT from now on
//   record FILE        append one line per argument to FILE, then a line "--"
//   write-last-arg TEXT  write TEXT to the file named by the last argument
//   stdin-to FILE      copy standard input to FILE until end of input
//   kill-self SIGNAL   raise the signal (a number)
//   exec PROGRAM       become PROGRAM (a path) with the same arguments: a real tool that records
//   exit STATUS        exit with STATUS (the default at the end of the script is 0)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x':
        if (i + 2 < text.size() + 1) {
          out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
          i += 2;
        }
        break;
      default:
        out += next;
        break;
    }
  }
  return out;
}

void writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reelcraft_fake_tool SCRIPT [ARGS...]\n");
    return 64;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  std::ifstream script(argv[1]);
  if (!script) {
    std::fprintf(stderr, "fake tool: cannot read script %s\n", argv[1]);
    return 65;
  }
  std::string line;
  while (std::getline(script, line)) {
    auto space = line.find(' ');
    std::string command = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : unescape(line.substr(space + 1));
    if (command == "print") {
      writeAll(1, rest);
    } else if (command == "eprint") {
      writeAll(2, rest);
    } else if (command == "cat") {
      std::ifstream in(rest, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      writeAll(1, data);
    } else if (command == "flood") {
      const size_t total = std::stoull(rest);
      const std::string chunk(64 * 1024, 'x');
      for (size_t sent = 0; sent < total; sent += chunk.size()) {
        const std::string piece = chunk.substr(0, std::min(chunk.size(), total - sent));
        writeAll(1, piece);
        writeAll(2, piece);
      }
    } else if (command == "sleep") {
      const double seconds = std::stod(rest);
      timespec ts{
          static_cast<time_t>(seconds),
          static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
      while (nanosleep(&ts, &ts) != 0) {
      }
    } else if (command == "ignore-term") {
      std::signal(SIGTERM, SIG_IGN);
      std::signal(SIGINT, SIG_IGN);
    } else if (command == "record") {
      std::ofstream out(rest, std::ios::app);
      for (const auto& arg : args) {
        out << arg << '\n';
      }
      out << "--\n";
    } else if (command == "exec") {
      std::vector<char*> argvOut = {rest.data()};
      for (int i = 2; i < argc; ++i) {
        argvOut.push_back(argv[i]);
      }
      argvOut.push_back(nullptr);
      ::execv(rest.c_str(), argvOut.data());
      std::perror("fake tool: exec");
      return 127;
    } else if (command == "write-last-arg") {
      if (!args.empty()) {
        std::ofstream out(args.back(), std::ios::binary);
        out << rest;
      }
    } else if (command == "stdin-to") {
      std::ofstream out(rest, std::ios::binary);
      char buffer[4096];
      ssize_t n = 0;
      while ((n = ::read(0, buffer, sizeof buffer)) > 0) {
        out.write(buffer, n);
        out.flush();
      }
    } else if (command == "kill-self") {
      std::raise(std::stoi(rest));
    } else if (command == "exit") {
      return std::stoi(rest);
    }
  }
  return 0;
}
