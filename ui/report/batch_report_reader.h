#pragma once

#include "data/library_database.h"
#include "report/batch_report.h"

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class Translator;

/// Reads what the report of batch `id` shows through the back end's queries; a batch that is gone
/// (deleted since it was listed) is an error, as is a failed read.
QCoro::Task<StoreResult<BatchReport>> read_batch_report(const LibraryDatabase &db, const Translator &translator, QString id);

}  // namespace quelvane::ui
