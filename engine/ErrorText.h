#pragma once
// The class name and message of the error being handled, for error lines and message
// boxes. Errors of our own hierarchy report their class; anything else is an "Exception".

#include <string>

struct TErrorText {
  std::string ClassName;
  std::string Message;

  // "<class name>: <message>", the form of an error line in the log box.
  std::string Line() const { return ClassName + ": " + Message; }
};

// Only valid inside a catch block.
TErrorText DescribeCurrentException();
