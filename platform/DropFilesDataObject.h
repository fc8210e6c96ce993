#pragma once
// A data object that holds a list of paths and gives them as a dropped-files block, as a shell hands a
// selection to its context-menu handlers.
#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/DataObject.h"

namespace tesser {

// The object with the paths (each must be non-empty and free of NULs, else GetData fails with
// E_INVALIDARG).
ComPtr<IDataObject> MakeDropFilesDataObject(std::vector<std::string> paths);

}  // namespace tesser
