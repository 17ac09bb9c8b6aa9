// The fuzz corpus read as the fuzz targets read it (tests/fuzz/fuzz_readers.h),
// in the normal builds: every valid seed is accepted, and each input that was
// once a finding of tests/fuzz/run.sh is now refused with its InputError.
#include "fuzz_readers.h"
#include <fem/input_error.h>
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace {

const std::filesystem::path corpus = std::filesystem::path(FEM_SOURCE_DIR) / "tests/fuzz/corpus";

// What a reader made of an input: empty when it accepted the input, else the
// message of its InputError after "<file>: ". Any other end fails the test
// (or, for a crash, ends it).
std::string outcome(const std::string &target, const std::filesystem::path &input)
{
  const ScratchDir dir;
  const std::map<std::string, std::function<std::string()>> readers = {
      {"mesh", [&] { return input.string(); }},
      {"subdomains", [&] { return input.string(); }},
      {"initial_field", [&] { return input.string(); }},
      {"bin_matrix", [&] { return input.string(); }},
      {"bin_vector", [&] { return input.string(); }},
      {"coupling_config", [&] { return input.string(); }},
      // A case file is read in the tree of the files the corpus names.
      {"case_file", [&] {
         const std::string file = fuzz_readers::LayOutCaseTree(dir.path().string());
         std::filesystem::copy_file(input, file);
         return file;
       }}};
  const std::string file = readers.at(target)();
  testing::internal::CaptureStdout();
  try {
    if (target == "mesh") fuzz_readers::mesh(file);
    else if (target == "subdomains") fuzz_readers::subdomains(file, data_file("small_cup.txt"));
    else if (target == "initial_field") fuzz_readers::initial_field(file);
    else if (target == "bin_matrix") fuzz_readers::bin_matrix(file);
    else if (target == "bin_vector") fuzz_readers::bin_vector(file);
    else if (target == "coupling_config") fuzz_readers::coupling_config(file);
    else fuzz_readers::case_file(file);
  } catch (const InputError &refusal) {
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(refusal.File(), file);
    return std::string(refusal.what()).substr(file.size() + 2);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
  return "";
}

const char *const targets[] = {"mesh",       "subdomains",      "initial_field", "bin_matrix",
                               "bin_vector", "coupling_config", "case_file"};

bool is_regression(const std::filesystem::path &input)
{
  return input.filename().string().rfind("regression-", 0) == 0;
}

} // namespace

TEST(FuzzCorpus, EverySeedIsAccepted)
{
  for (const char *target : targets)
    for (const auto &entry : std::filesystem::directory_iterator(corpus / target)) {
      if (is_regression(entry.path())) continue;
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(outcome(target, entry.path()), "");
    }
}

TEST(FuzzCorpus, EveryFormerFindingIsRefused)
{
  struct Regression {
    const char *target;
    const char *file;
    std::string message; // after "<file>: "
  };
  const std::vector<Regression> regressions = {
      {"mesh", "regression-no-elements", "the mesh has no elements"},
      {"subdomains", "regression-subdomain-without-material",
       "subdomain of element 15: 18 has no material in the built-in run (1 wall, 2 coffee, 3 air)"},
      {"case_file", "regression-number-overflow",
       "not valid JSON: number overflow parsing '2.0e6777777'"},
  };
  std::size_t listed = 0;
  for (const Regression &r : regressions) {
    SCOPED_TRACE(r.file);
    EXPECT_EQ(outcome(r.target, corpus / r.target / r.file), r.message);
  }
  // Every regression input of the corpus has its row above.
  for (const char *target : targets)
    for (const auto &entry : std::filesystem::directory_iterator(corpus / target))
      if (is_regression(entry.path())) ++listed;
  EXPECT_EQ(listed, regressions.size());
}
