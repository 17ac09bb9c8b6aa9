#pragma once
// The check of a reader of outside input that refuses its input: the
// statement throws InputError with exactly the given message.
#include <fem/input_error.h>

#include <gtest/gtest.h>

#include <string>

// Expects statement to throw InputError whose what() equals message. What the
// statement prints on the standard output (a reader's progress lines) is dropped.
#define EXPECT_INPUT_ERROR(statement, message)                                                     \
  EXPECT_THROW(                                                                                    \
      {                                                                                            \
        testing::internal::CaptureStdout();                                                        \
        try {                                                                                      \
          statement;                                                                               \
        } catch (const InputError &refusal) {                                                      \
          testing::internal::GetCapturedStdout();                                                  \
          EXPECT_EQ(std::string(refusal.what()), message);                                         \
          throw;                                                                                   \
        } catch (...) {                                                                            \
          testing::internal::GetCapturedStdout();                                                  \
          throw;                                                                                   \
        }                                                                                          \
        testing::internal::GetCapturedStdout();                                                    \
      },                                                                                           \
      InputError)
