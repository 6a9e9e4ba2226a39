#pragma once
// graphql-js (installed under tests/peers) as the judge of documents: each document,
// printed as the client sends it, validated against our schema, with its variables
// checked against its declarations when given.

#include "core/json.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "child_process.h"

namespace graphql::testing {

// `documents`: [{"name", "document", "variables" (optional)}]. The verdicts in the same
// order, each {"name", "errors": [messages]}; an empty list (and a test failure) when
// graphql-js could not run.
inline Json graphqlJsVerdicts(const Json& documents) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    ADD_FAILURE() << "no temporary folder";
    return Json::array();
  }
  const QString file = dir.filePath(QStringLiteral("documents.json"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
      ADD_FAILURE() << "cannot write " << file.toStdString();
      return Json::array();
    }
    out.write(QByteArray::fromStdString(documents.dump()));
  }
  QProcess node;
  kqtest::endWithTestProcess(node);
  node.start(QStringLiteral("node"), {QStringLiteral(KQ_TEST_PEERS_DIR "/graphql/validate.js"),
                                      QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql"), file});
  if (!node.waitForFinished(60000) || node.exitCode() != 0) {
    ADD_FAILURE() << "graphql-js did not run: " << node.errorString().toStdString() << " "
                  << node.readAllStandardError().toStdString();
    return Json::array();
  }
  return Json::parse(node.readAllStandardOutput().toStdString());
}

}  // namespace graphql::testing
