#pragma once

#include "Common.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vornex::test {

// A fresh, empty program folder for one test: everything the code writes "beside the
// executable" lands here and disappears with the test.
class TestProgramDir {
public:
    TestProgramDir() {
        EXPECT_TRUE(dir_.isValid());
        setProgramDir(dir_.path());
    }
    ~TestProgramDir() { setProgramDir(QString()); }
    TestProgramDir(const TestProgramDir &) = delete;
    TestProgramDir &operator=(const TestProgramDir &) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace vornex::test
