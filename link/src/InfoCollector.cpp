#include "link/InfoCollector.h"

#include "link/ConfigHelper.h"

bool CInfoCollector::Run(std::uint8_t argument, int timeoutMs, XStringA& reply) {
  XConfigHelper helper(m_portId);
  reply = helper.Query(argument, timeoutMs);
  // An empty text counts as no reply, including a reply that had nothing after its "_".
  return !reply.IsEmpty();
}

bool CInfoCollector::QueryModel(int timeoutMs, XStringA& reply) {
  return Run('C', timeoutMs, reply);
}
bool CInfoCollector::QueryFirmware(int timeoutMs, XStringA& reply) {
  return Run('A', timeoutMs, reply);
}
bool CInfoCollector::QueryMaker(int timeoutMs, XStringA& reply) {
  return Run('B', timeoutMs, reply);
}
