/*
 * Turns the exception in flight into a class name and message by rethrowing it and catching it by
 * type.
 */
#include "engine/ErrorText.h"

#include <exception>

#include "platform/Exception.h"

TErrorText DescribeCurrentException() {
  try {
    throw;
  } catch (const Exception& error) {
    return {error.ClassName(), error.Message()};
  } catch (const std::exception& error) {
    return {"Exception", error.what()};
  } catch (...) {
    return {"Exception", "Unknown error"};
  }
}
