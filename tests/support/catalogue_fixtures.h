// Fixture makers and helpers for the catalogue tests: books in every format, page pictures,
// a watcher that answers message boxes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "archive_fixtures.h"
#include "catalogue/page_node.h"
#include "modal_watcher.h"

// A small encoded picture (PNG), distinct per seed.
QByteArray page_picture(int seed);

// Members named by `names`, each with a small picture (or `data` when given).
QList<FixtureMember> picture_members(const QStringList& names);

// "zip", "7zip" (libarchive) or "rar4" (stored RAR 4); true on success.
bool write_book(const QString& path, const QString& format, const QList<FixtureMember>& members);
QByteArray book_bytes(const QString& format, const QList<FixtureMember>& members);

// The display names of a page list, in its order.
QStringList names_of(const PageList& pages);

