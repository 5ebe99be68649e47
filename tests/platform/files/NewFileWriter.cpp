// Writes a new file of many megabytes with WriteNewFile, slowly enough for a test to kill
// it in the middle: new_file_writer <path> <megabytes>.

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/Exception.h"
#include "platform/Files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: new_file_writer <path> <megabytes>\n";
    return 2;
  }
  const std::string bytes(std::strtoul(argv[2], nullptr, 10) << 20, 'x');
  try {
    WriteNewFile(argv[1], bytes);
  } catch (const Exception& error) {
    std::cerr << error.Message() << "\n";
    return 1;
  }
  return 0;
}
