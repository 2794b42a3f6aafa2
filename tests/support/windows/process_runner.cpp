// The test programs' child processes on Windows: CreateProcess with pipes for the
// three standard streams, the environment block built from ours, and a hang guard.
#include "support/process_runner.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <windows.h>

namespace zentrel::testing {
namespace {

// One argument quoted as the C runtime splits a command line: backslashes count only
// before a double quote.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

bool SameName(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// Sorted name=value strings, each ended by NUL, the block by one more.
std::string BuildEnvironment(const ProcessOptions& options) {
  std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> merged(
      [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
  if (char* block = ::GetEnvironmentStringsA()) {
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
      const char* equals = std::strchr(entry + 1, '=');  // "=C:=C:\x" names start with '='
      if (equals) merged[std::string(entry, static_cast<size_t>(equals - entry))] = equals + 1;
    }
    ::FreeEnvironmentStringsA(block);
  }
  for (const std::string& name : options.removeEnvironment) {
    for (auto it = merged.begin(); it != merged.end();) it = SameName(it->first, name) ? merged.erase(it) : std::next(it);
  }
  for (const auto& [name, value] : options.environment) merged[name] = value;
  std::string block;
  for (const auto& [name, value] : merged) block += name + "=" + value + '\0';
  block += '\0';
  return block;
}

std::string Drain(HANDLE pipe) {
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

// The child's text as a text-mode reader gets it: a Windows program ends its lines
// with CR LF on its standard streams.
std::string AsText(std::string bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const ProcessOptions& options) {
  ProcessResult result;
  // A program named as on Linux runs as its .exe; a file of that very name runs as it is.
  const std::string module = FileExists(program) || !FileExists(program + ".exe") ? program : program + ".exe";
  std::string commandLine = Quoted(program);
  for (const std::string& argument : options.arguments) commandLine += " " + Quoted(argument);
  std::string environment = BuildEnvironment(options);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr,
         errorRead = nullptr, errorWrite = nullptr;
  if (!::CreatePipe(&inputRead, &inputWrite, &inherit, 0) || !::CreatePipe(&outputRead, &outputWrite, &inherit, 0) ||
      !::CreatePipe(&errorRead, &errorWrite, &inherit, 0)) {
    result.error = "CreatePipe failed";
    return result;
  }
  // Our ends stay ours.
  ::SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead;
  startup.hStdOutput = outputWrite;
  startup.hStdError = errorWrite;
  PROCESS_INFORMATION process{};
  // Under wine a start now and then fails with ERROR_INTERNAL_ERROR while many prefixes
  // start processes at once; such a start is tried again, any other failure is reported.
  bool created = false;
  DWORD failure = 0;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    if (attempt > 0) ::Sleep(100);
    created = ::CreateProcessA(module.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                               options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                               &startup, &process);
    failure = created ? 0 : ::GetLastError();
    if (failure != ERROR_INTERNAL_ERROR) break;
  }
  ::CloseHandle(inputRead);
  ::CloseHandle(outputWrite);
  ::CloseHandle(errorWrite);
  if (!created) {
    result.error = "CreateProcess " + module + ": error " + std::to_string(failure);
    ::CloseHandle(inputWrite);
    ::CloseHandle(outputRead);
    ::CloseHandle(errorRead);
    return result;
  }
  result.started = true;

  // Both outputs drain on threads of their own, so that a child filling one pipe never
  // blocks against us while we feed it its input.
  std::thread outputReader([&] { result.standardOutput = Drain(outputRead); });
  std::thread errorReader([&] { result.standardError = Drain(errorRead); });
  std::thread inputWriter([&, inputWrite] {
    size_t done = 0;
    while (done < options.standardInput.size()) {
      DWORD wrote = 0;
      if (!::WriteFile(inputWrite, options.standardInput.data() + done,
                       static_cast<DWORD>(options.standardInput.size() - done), &wrote, nullptr)) {
        break;  // the child stopped reading
      }
      done += wrote;
    }
    ::CloseHandle(inputWrite);
  });

  const DWORD waitMs = static_cast<DWORD>(options.timeout.count() > 0x7FFFFFFF ? 0x7FFFFFFF : options.timeout.count());
  if (::WaitForSingleObject(process.hProcess, waitMs) == WAIT_TIMEOUT) {
    result.timedOut = true;
    ::TerminateProcess(process.hProcess, 0xDEAD);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    result.signalled = true;
    result.signal = 9;
  } else {
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    result.exited = true;
    result.exitStatus = static_cast<int>(status);
  }
  inputWriter.join();
  outputReader.join();
  errorReader.join();
  ::CloseHandle(outputRead);
  ::CloseHandle(errorRead);
  result.standardOutput = AsText(std::move(result.standardOutput));
  result.standardError = AsText(std::move(result.standardError));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

}  // namespace zentrel::testing
