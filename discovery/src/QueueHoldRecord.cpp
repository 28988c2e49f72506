/*
 * Keeps a record of queue holds in the machine settings store, with one key per queue and holding
 * process under kKey\<queue>\<pid>-<start time>. Add writes a hold's texts and its holder's
 * identity. Remove deletes one holder's key, and the queue key once no holder is left. ReadAll
 * walks both levels back into QueueHold values and deletes records too incomplete to use. Queue
 * names are escaped so that a backslash in a name cannot add a level to the path.
 */
#include "discovery/QueueHoldRecord.h"

#include "platform/SettingsStore.h"

namespace {

// A queue name as one element of a key path: "\" separates elements and "%"
// escapes, so both are written as %XX.
std::string KeyElement(const std::string& name) {
  // Example: "a\b%" becomes "a%5Cb%25". Escaping "%" as well keeps a name that already contains
  // "%5C" from turning into the same element as one with a backslash.
  std::string out;
  for (char c : name) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\\') {
      out += "%5C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string HolderElement(const platform::ProcessIdentity& holder) {
  // The process id and start time together, such as "1234-5678", so a later process that reuses
  // the pid gets a different key.
  return std::to_string(holder.pid) + "-" + std::to_string(holder.startTime);
}

std::string HoldKey(const std::string& queue, const platform::ProcessIdentity& holder) {
  return std::string(CQueueHoldRecord::kKey) + "\\" + KeyElement(queue) + "\\" + HolderElement(holder);
}

std::string Text(platform::SettingsStore& store, const std::string& key, const char* name) {
  platform::StoredValue value;
  // A missing value, or one of another type, reads as empty text.
  if (!store.QueryValue(key, name, value) || value.type != platform::ValueType::Text) return std::string();
  return std::string(platform::DecodeText(value));
}

}  // namespace

bool CQueueHoldRecord::Add(const QueueHold& hold) {
  platform::SettingsStore& store = platform::SettingsStore::Machine();
  const std::string key = HoldKey(hold.queue, hold.holder);
  bool ok = store.SetValue(key, "Queue", platform::EncodeText(hold.queue));
  // Each value is written even after an earlier write failed; the result is false if any of the
  // six writes failed.
  ok = store.SetValue(key, "Port", platform::EncodeText(hold.port)) && ok;
  ok = store.SetValue(key, "Device", platform::EncodeText(hold.device)) && ok;
  ok = store.SetValue(key, "Message", platform::EncodeText(hold.message)) && ok;
  ok = store.SetValue(key, "HolderPid", platform::EncodeNumber64(static_cast<std::uint64_t>(hold.holder.pid))) && ok;
  ok = store.SetValue(key, "HolderStart", platform::EncodeNumber64(hold.holder.startTime)) && ok;
  return ok;
}

void CQueueHoldRecord::Remove(const std::string& queue, const platform::ProcessIdentity& holder) {
  platform::SettingsStore& store = platform::SettingsStore::Machine();
  const std::string queueKey = std::string(kKey) + "\\" + KeyElement(queue);
  store.DeleteKey(HoldKey(queue, holder));
  // The queue key itself is removed only once its last holder has gone.
  if (store.SubKeys(queueKey).empty()) store.DeleteKey(queueKey);
}

std::vector<QueueHold> CQueueHoldRecord::ReadAll() {
  std::vector<QueueHold> holds;
  platform::SettingsStore& store = platform::SettingsStore::Machine();
  if (!store.KeyExists(kKey)) return holds;
  for (const std::string& queueElement : store.SubKeys(kKey)) {
    // The elements read back are already escaped, so they join the path as they stand, without
    // KeyElement.
    const std::string queueKey = std::string(kKey) + "\\" + queueElement;
    for (const std::string& holderElement : store.SubKeys(queueKey)) {
      std::string key = queueKey;
      key += "\\";
      key += holderElement;
      QueueHold hold;
      hold.queue = Text(store, key, "Queue");
      hold.port = Text(store, key, "Port");
      hold.device = Text(store, key, "Device");
      hold.message = Text(store, key, "Message");
      platform::StoredValue value;
      if (store.QueryValue(key, "HolderPid", value)) hold.holder.pid = static_cast<std::int64_t>(DecodeNumber64(value));
      if (store.QueryValue(key, "HolderStart", value)) hold.holder.startTime = DecodeNumber64(value);
      // A record cut short names no queue or no holder: nothing to release.
      if (hold.queue.empty() || hold.holder.pid <= 0) {
        store.DeleteKey(key);
        continue;
      }
      holds.push_back(hold);
    }
  }
  return holds;
}
