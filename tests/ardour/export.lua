-- ardour7-lua export.lua DIR NAME OUTDIR OUTNAME SAMPLES PRESET-UUID
-- Loads the session and exports its first SAMPLES samples through the master
-- bus with the given preset. Success is the marker line; the process then
-- kills itself rather than tear down.
local dir, name, outdir, outname, samples, preset = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5]), arg[6]

ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(512)
if AudioEngine:start(false) ~= 0 then print("VANTOR-FAILED engine") os.exit(1) end
if load_session(dir, name) == nil or Session == nil then print("VANTOR-FAILED load") os.exit(1) end

local export = Session:simple_export()
export:set_name(outname)
export:set_folder(outdir)
export:set_range(0, samples)
if not export:set_preset(preset) then print("VANTOR-FAILED preset") os.exit(1) end
if not export:check_outputs() then print("VANTOR-FAILED outputs") os.exit(1) end
if not export:run_export() then print("VANTOR-FAILED export") os.exit(1) end
print("VANTOR-EXPORTED")
-- Ardour 7.3's own teardown crashes now and then (its butler thread in the
-- tempo map during exit, heap aborts as the dummy backend stops), with or
-- without a plug-in. Nothing is left to do once the marker is out, so the
-- process ends itself at once: the shell os.execute starts is its child.
io.stdout:flush()
os.execute("kill -KILL $PPID")
