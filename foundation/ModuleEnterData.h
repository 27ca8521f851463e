// ModuleEnterData: keyword data files, logs, file units and the file-name list.
#pragma once

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataUse.h"
#include "foundation/EnterDataWriters.h"
