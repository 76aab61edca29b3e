// What a parent holds that its children might inherit or suffer from: stray
// descriptors, an environment variable, and SIGPIPE. Fixtures that set it up
// for one case, and the probes that show what the child got.
#pragma once

#include <gtest/gtest.h>
#include <reproc/reproc.h>

#include <set>
#include <string>

namespace reproc_test {

// One inheritable descriptor and one close-on-exec descriptor of ours, at
// numbers a child would never get for its standard streams.
class StrayDescriptors : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int inheritable() const { return inheritable_; }
  int close_on_exec() const { return close_on_exec_; }

 private:
  int inheritable_ = -1;
  int close_on_exec_ = -1;
};

// The descriptors the child finds open.
std::set<int> ChildDescriptors();

// REPROC_TEST_INHERITED=inherited in our environment.
class InheritedVariable : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// What the child prints for REPROC_TEST_INHERITED, then REPROC_TEST_EXTRA,
// when started with `behavior` and the one extra entry.
std::string ChildEnvironment(REPROC_ENV behavior, const char *extra);

// SIGPIPE ignored, the disposition under which reproc_write is documented to
// give REPROC_EPIPE instead of ending the writer.
class IgnoredSigpipe : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  void (*previous_)(int) = nullptr;
};

// reproc_write of one byte to a running child that closed its standard input.
int WriteToAChildThatClosedItsInput();

}  // namespace reproc_test
