/*
 * Links each connection to its environment and each command to its connection, and takes the tree
 * down from the node that is freed. The constructors copy the parent's sink and insert the new
 * object in the parent's set; Free runs down those sets, then the object deletes itself, so it
 * must come from new.
 */
#include "handles.h"

void KTDHndBase::Free(bool) {}

void KTDHndBase::notifySink(tagKTDErrorInfo* info) const {
  if (sink_ && info->notify) sink_->methods->pAddError(sink_, info);
}

int32_t KTDHndBase::ReportError(KTDErrBase* err) {
  notifySink(err);
  return err->code;
}

void KTDEnvBase::Free(bool) {
  // The children do not touch the set while it is walked; it goes with us.
  for (KTDConBase* con : connections_) con->Free(true);
  delete this;
}

KTDConBase::KTDConBase(KTDEnvBase* env) : KTDHndBase(env->sink()), env_(env) {
  env->connections_.insert(this);
}

void KTDConBase::Free(bool fromParent) {
  for (KTDCmdBase* cmd : commands_) cmd->Free(true);
  // Skipped when the parent is freeing us: erasing this entry would invalidate the iterator of the
  // parent's running loop.
  if (!fromParent) env_->connections_.erase(this);
  delete this;
}

KTDCmdBase::KTDCmdBase(KTDConBase* con) : KTDHndBase(con->sink()), con_(con) {
  con->commands_.insert(this);
}

void KTDCmdBase::Free(bool fromParent) {
  if (!fromParent) con_->commands_.erase(this);
  delete this;
}
