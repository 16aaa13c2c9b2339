#pragma once

// The actions the compare view runs on its selected rows.
enum class FileOperationType { copyToRight, copyToLeft, deleteLeftSide, deleteRightSide, none };
