// Routes every call of engine::channel::kNative to its handler: argument checks on the calling
// (platform) thread, then either an answer at once or a job, named after its method, whose
// worker answers when its service is done. Every call is answered exactly once.
#pragma once

#include <memory>

#include "engine/encodable_value.h"
#include "engine/method_call.h"
#include "engine/method_result.h"
#include "native/plugin/native_services.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {

class ScanWorker;

void DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                        ScanWorker& scanWorker, const NativeServices& services, JobRegistry& jobs);

// Reads the kSearchFiles parameters: each key only with a value of an accepted type,
// otherwise its default.
SearchFilesArgs ParseSearchFilesArgs(const engine::EncodableMap& args);

}  // namespace volmera_host
