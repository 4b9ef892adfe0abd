-- KORVA in a headless Ardour session (ardour7-lua): the generic controls Ardour shows
-- after inserting the LV2, after setting them as a user or automation would, and after
-- the session is saved and opened again. Prints one line per control and check; exits
-- with status 1 when a value is not the expected one.
-- usage: ardour7-lua ardour-session.lua SESSION_FOLDER

local folder = assert (arg[1], "usage: ardour-session.lua SESSION_FOLDER")
local failures = 0

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (folder, "korva", 48000)
assert (session, "Ardour could not create a session")
local track = session:new_audio_track (2, 2, nil, 1, "korva", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local processor = ARDOUR.LuaAPI.new_plugin (session, "urn:vantrell:korva", ARDOUR.PluginType.LV2, "")
assert (not processor:isnil (), "Ardour does not find urn:vantrell:korva")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "Ardour could not insert KORVA")

-- The controls by label: their index among the plug-in's parameters and Ardour's value.
local function controls (proc)
  local plugin = proc:to_insert ():plugin (0)
  local found = {}
  for which = 0, plugin:parameter_count () - 1 do
    local port, refs = plugin:nth_parameter (which, true)
    if refs[2] and plugin:parameter_is_control (port) and plugin:parameter_is_input (port) then
      found[plugin:parameter_label (port)] = { which = which, value = ARDOUR.LuaAPI.get_processor_param (proc, which, true) }
    end
  end
  return found
end

local function expect (when, proc, wanted)
  local found = controls (proc)
  for label, value in pairs (wanted) do
    local control = found[label]
    local shown = control and control.value or "missing"
    print (string.format ("ardour: %s: %s = %s", when, label, tostring (shown)))
    if not control or math.abs (control.value - value) > 1e-4 then
      print (string.format ("ardour: FAILED: %s: %s is %s, not %s", when, label, tostring (shown), tostring (value)))
      failures = failures + 1
    end
  end
end

expect ("inserted", processor, { ["PreAmp"] = -36, ["Post Gain"] = 0, ["Mix"] = 100, ["Drive Switch"] = 1, ["Main Power"] = 1 })

local changed = { ["PreAmp"] = -22.5, ["Post Gain"] = 3, ["Mix"] = 50, ["Drive Switch"] = 4, ["Main Power"] = 1 }
local found = controls (processor)
for label, value in pairs (changed) do
  ARDOUR.LuaAPI.set_processor_param (processor, found[label].which, value)
end

-- Let the plug-in run with the new values before the session is saved.
AudioEngine:start (false)
ARDOUR.LuaAPI.usleep (500000)
expect ("set", processor, changed)
session:save_state ("", false, false, false, false, false)
close_session ()

session = load_session (folder, "korva")
assert (session, "Ardour could not open the saved session")
expect ("reopened", session:route_by_name ("korva"):nth_plugin (0), changed)
close_session ()

if failures > 0 then
  os.exit (1)
end
print ("ardour: ok")
