-- ardour7-lua new-session.lua DIR NAME VST3|LV2 PLUGIN OUTPUTS [INDEX=VALUE ...]
-- A 48 kHz session with one track of one input and OUTPUTS outputs whose
-- first insert is the plug-in, saved; the process then kills itself rather
-- than tear down. INDEX=VALUE sets the plug-in's control input INDEX before
-- the save.
local dir, name, kind, plugin_name, outputs = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5])

ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(512)
if AudioEngine:start(false) ~= 0 then print("VANTOR-FAILED engine") os.exit(1) end

if create_session(dir, name, 48000) == nil or Session == nil then print("VANTOR-FAILED session") os.exit(1) end

-- Let the process thread take up the new session's tempo map before an LV2
-- plug-in asks it for the time position (7.3 crashes otherwise).
sleep(1)

local track = Session:new_audio_track(1, outputs, nil, 1, "Double", -1, ARDOUR.TrackMode.Normal, true, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, plugin_name, ARDOUR.PluginType[kind], "")
if plugin:isnil() then print("VANTOR-FAILED plugin not found") os.exit(1) end
if track:add_processor_by_index(plugin, 0, nil, true) ~= 0 then print("VANTOR-FAILED insert") os.exit(1) end

-- Ardour connects a new track to the master bus on a thread of its own, so
-- a session saved before it has done so plays into nothing: on a busy
-- machine one save in three came out so. The save waits for the connection.
local function connected()
    for c = 0, outputs - 1 do
        if not track:output():audio(c):connected_to(Session:master_out():input():audio(c):name()) then return false end
    end
    return true
end
for _ = 1, 1000 do
    if connected() then break end
    ARDOUR.LuaAPI.usleep(10000)
end
if not connected() then print("VANTOR-FAILED track not connected to the master bus") os.exit(1) end

for i = 6, #arg do
    local index, value = arg[i]:match("^(%d+)=(.+)$")
    if not ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)) then
        print("VANTOR-FAILED parameter " .. arg[i]) os.exit(1)
    end
end

Session:save_state("", false, false, false, false, false)
print("VANTOR-SESSION-SAVED")
-- Ardour 7.3's own teardown crashes now and then (its butler thread in the
-- tempo map during exit, heap aborts as the dummy backend stops), with or
-- without a plug-in. Nothing is left to do once the marker is out, so the
-- process ends itself at once: the shell os.execute starts is its child.
io.stdout:flush()
os.execute("kill -KILL $PPID")
