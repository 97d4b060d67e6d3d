#pragma once
// The tools outside the build that the page's tests run (Node.js with the browser driver, Java
// with the HTML checker), as a shell command of quoted words.

#include <string>

std::string ShellQuoted(const std::string& text);

// Runs command through the shell: its exit status (-1 when it did not exit normally), its
// standard output in output.
int RunCapturing(const std::string& command, std::string* output);

// Empty when the program or file at path is there, else why not and how to install it.
std::string MissingProgram(const std::string& path, const std::string& what);
