/*
 * Speaks the window manager's side of the X protocol to one window over a connection of its own.
 * Construction subscribes to the root window, which has to happen before a ping is sent, since the
 * answer arrives there. Pings and close requests are both WM_PROTOCOLS client messages, while
 * pixels are fetched with ordinary request and reply pairs.
 */
#include "tests/app/window_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace sonavel::test {

WindowProbe::WindowProbe(const std::string& window)
    : connection_(xcb_connect(nullptr, nullptr)),
      window_(static_cast<std::uint32_t>(std::stoul(window))) {
  // xcb_connect returns a connection object even on failure, and it still has to be released. That
  // is done here because the destructor does not run when a constructor throws.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot reach the X server");
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  // Answers to pings come back to the root window as client messages, sent to
  // those who listen for its structure changes.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
}

WindowProbe::~WindowProbe() {
  xcb_disconnect(connection_);
}

std::uint32_t WindowProbe::Atom(const char* name) {
  // The 0 lets the server create the atom if no client has named it yet, so XCB_ATOM_NONE comes
  // back only when the request itself fails.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

bool WindowProbe::AnswersPing(std::chrono::milliseconds timeout) {
  const std::uint32_t protocols = Atom("WM_PROTOCOLS");
  const std::uint32_t ping = Atom("_NET_WM_PING");
  // Each ping carries a new number, the first one 2, so a late answer to an earlier ping that
  // timed out is not taken for the answer to this one.
  const std::uint32_t stamp = ++timestamp_;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window_;
  message.type = protocols;
  message.data.data32[0] = ping;
  message.data.data32[1] = stamp;
  message.data.data32[2] = window_;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events that client selected.
  xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
        xcb_poll_for_event(connection_), &std::free);
    if (!event) {
      if (xcb_connection_has_error(connection_)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The top bit marks events sent by another client: a client message is type 33 and arrives as
    // 161, which the mask turns back into 33.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
    if (answer->type == protocols && answer->data.data32[0] == ping &&
        answer->data.data32[1] == stamp) {
      return true;
    }
  }
  return false;
}

void WindowProbe::RequestClose() {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window_;
  message.type = Atom("WM_PROTOCOLS");
  message.data.data32[0] = Atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

std::vector<std::uint8_t> WindowProbe::Pixels() {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr),
      &std::free);
  if (!geometry) return {};
  // The size is asked for afresh because the server refuses an image that reaches outside the
  // window. A refusal, also given for an unmapped window, shows up as a null reply and yields an
  // empty result.
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                                        geometry->width, geometry->height, ~0u),
                          nullptr),
      &std::free);
  if (!image) return {};
  const std::uint8_t* data = xcb_get_image_data(image.get());
  return {data, data + xcb_get_image_data_length(image.get())};
}

}  // namespace sonavel::test
