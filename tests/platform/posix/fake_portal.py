'''A desktop portal with a file chooser that answers by itself, for
python3-dbusmock (--template <this file>).

Parameters: "version" (the interface's version, default 3), "response" (the
Response signal's code, default 0), "uris" (the chosen URIs, default none),
"answer" (false: the request never answers), "early" (true: the answer goes
out before OpenFile's reply, as only a caller subscribed beforehand sees).
OpenFile's calls are in the mock's call log; the last request's path is the
property "last_request", a Close on it is in that object's call log.
'''

import dbus
from gi.repository import GLib

import dbusmock

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.FileChooser'
REQUEST_IFACE = 'org.freedesktop.portal.Request'
SYSTEM_BUS = False

_settings = {}


def load(mock, parameters):
    _settings.clear()
    _settings.update(parameters)
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(parameters.get('version', 3))})


def _answer(path):
    uris = dbus.Array(_settings.get('uris', []), signature='s')
    dbusmock.get_object(path).EmitSignal(
        REQUEST_IFACE, 'Response', 'ua{sv}',
        [dbus.UInt32(_settings.get('response', 0)), dbus.Dictionary({'uris': uris}, signature='sv')])
    return False


@dbus.service.method(MAIN_IFACE, in_signature='ssa{sv}', out_signature='o', sender_keyword='sender')
def OpenFile(self, parent, title, options, sender=None):
    token = str(options.get('handle_token', 'none'))
    path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), token)
    self.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', '')])
    self.props[MAIN_IFACE]['last_request'] = dbus.ObjectPath(path)
    if _settings.get('early', False):
        _answer(path)
    elif _settings.get('answer', True):
        # After the reply, as a portal does once the player chose.
        GLib.timeout_add(50, _answer, path)
    return dbus.ObjectPath(path)
