-- ardour7-lua session.lua DIR BUFFER SECONDS LV2_URI [STEREO_LV2_URI]
-- One 48 kHz session on the dummy backend, one process thread, one track per
-- plug-in (mono in, and out as many as the plug-in gives), each monitoring
-- the backend's generated input: two of each measured kind, each behind a
-- warm-up insert of its format. The audio thread gets real-time priority;
-- after a settling second the inserts' statistics are cleared, SECONDS later
-- read, one line per insert (Vantor Stereo's only given its URI, so that
-- bundles from before it can be measured too):
--   VANTOR-STATS kind slot average minimum maximum   (microseconds per cycle)
local dir, buffer, seconds, vantor_lv2, stereo_lv2 = arg[1], tonumber(arg[2]), tonumber(arg[3]), arg[4], arg[5]

ARDOUR.config():set_hide_dummy_backend(false)
ARDOUR.config():set_processor_usage(1) -- one thread: the order below is the order in the cycle
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_device_name("Sine Sweep Swell") -- a tone rising and swelling: onsets for the doublers
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(buffer)
if AudioEngine:start(false) ~= 0 then print("VANTOR-FAILED engine") os.exit(1) end
if create_session(dir, "bench", 48000) == nil or Session == nil then print("VANTOR-FAILED session") os.exit(1) end
sleep(1)

-- Each format's first measured insert follows an insert of the same format,
-- so that the host's own code for that format is warm for both slots, as it
-- is in a session with many plug-ins. Vantor Stereo's Trio is its Voices
-- control (the fifth) set to Trio: 1 on the VST3's 0-to-1 and in the LV2's
-- units alike.
local trio = { [4] = 1 }
local kinds = {
    { "warm-up LV2", "LV2", "http://lv2plug.in/plugins/eg-amp", 1, 1 },
    { "warm-up VST3", "VST3", "Bench Gain", 1, 1 },
    { "Vantor VST3", "VST3", "Vantor", 2, 1 },
    { "Pair VST3", "VST3", "Vantor Stereo", 2, 2 },
    { "Trio VST3", "VST3", "Vantor Stereo", 2, 2, trio },
    { "warm-up LV2", "LV2", "http://lv2plug.in/plugins/eg-amp", 1, 1 },
    { "Vantor LV2", "LV2", vantor_lv2, 2, 1 },
    { "Pair LV2", "LV2", stereo_lv2, 2, 2 },
    { "Trio LV2", "LV2", stereo_lv2, 2, 2, trio },
    { "TAP Doubler", "LADSPA", "TAP Fractal Doubler", 2, 1 },
    { "amplifier", "LV2", "http://lv2plug.in/plugins/eg-amp", 2, 1 },
    { "warm-up VST3", "VST3", "Bench Gain", 1, 1 },
    { "framework gain", "VST3", "Bench Gain", 2, 1 },
}
-- Without Vantor Stereo's URI, the kinds of two outputs (its) are left out.
if (stereo_lv2 or "") == "" then
    local mono = {}
    for _, k in ipairs(kinds) do
        if k[5] == 1 then table.insert(mono, k) end
    end
    kinds = mono
end
local inserts = {}
for _, k in ipairs(kinds) do
    for slot = 1, k[4] do
        local track = Session:new_audio_track(1, k[5], nil, 1, k[1] .. " " .. slot .. " #" .. (#inserts + 1), -1, ARDOUR.TrackMode.Normal, true, true):front()
        local plugin = ARDOUR.LuaAPI.new_plugin(Session, k[3], ARDOUR.PluginType[k[2]], "")
        if plugin:isnil() then print("VANTOR-FAILED plugin not found: " .. k[3]) os.exit(1) end
        if track:add_processor_by_index(plugin, 0, nil, true) ~= 0 then print("VANTOR-FAILED insert " .. k[3]) os.exit(1) end
        for index, value in pairs(k[6] or {}) do
            if not ARDOUR.LuaAPI.set_processor_param(plugin, index, value) then print("VANTOR-FAILED parameter " .. index .. " of " .. k[3]) os.exit(1) end
        end
        track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
        table.insert(inserts, { k[1], slot, plugin:to_insert() })
    end
end

-- The dummy backend's process thread is "audioengine"; a host's runs FIFO.
os.execute("for t in /proc/$PPID/task/*; do grep -qx audioengine $t/comm && chrt -f -p 80 ${t##*/}; done")

sleep(2)
for _, i in ipairs(inserts) do i[3]:clear_stats() end
sleep(seconds)
for _, i in ipairs(inserts) do
    local ok, r = i[3]:get_stats(0, 0, 0, 0)
    if ok then print(string.format("VANTOR-STATS %s\t%d\t%.3f\t%.3f\t%.3f", i[1], i[2], r[3], r[1], r[2])) end
end
print("VANTOR-DONE")
-- Nothing is left to do; Ardour 7.3's teardown crashes now and then.
io.stdout:flush()
os.execute("kill -KILL $PPID")
