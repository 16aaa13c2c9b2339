#pragma once

// The column keys of the file tables of the explorer and the folder picker; they also choose the sort order.
enum class ColumnId { icon, name, dateModified, size, type };
