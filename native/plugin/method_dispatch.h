// Routes every call of "com.volmera.app/native" to its handler: argument checks on the calling
// (platform) thread, then either an answer at once or a detached worker thread that answers
// when its service is done. Every call is answered exactly once.
#pragma once

#include <memory>

#include "engine/method_call.h"
#include "engine/method_result.h"

namespace volmera_host {

class ScanWorker;

void DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                        ScanWorker& scanWorker);

}  // namespace volmera_host
