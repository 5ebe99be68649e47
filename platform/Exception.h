#pragma once
// The one error hierarchy of the program. Every class reports its own name, which the
// log box and message boxes print before the message ("Exception: API key not provided.").
// Errors of libraries (curl, iconv, the file system, workbooks) are turned into these.

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const noexcept { return FMessage; }
  virtual std::string ClassName() const { return "Exception"; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// Declares an error class that only differs from its base by its name.
#define QV_DECLARE_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                      \
   public:                                                        \
    using Base::Base;                                             \
    std::string ClassName() const override { return #Name; }     \
  }

QV_DECLARE_EXCEPTION(EArgumentException, Exception);
QV_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
QV_DECLARE_EXCEPTION(EConvertError, Exception);
QV_DECLARE_EXCEPTION(EEncodingError, Exception);
QV_DECLARE_EXCEPTION(EFileError, Exception);
QV_DECLARE_EXCEPTION(EHttpTransportError, Exception);
