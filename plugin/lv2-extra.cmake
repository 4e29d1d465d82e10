# Run after the framework writes the LV2 bundle's TTL files: adds what its
# generator leaves undeclared, in a file of our own that the manifest points
# to, without touching the generated triples.
#   cmake -DBUNDLE=path/Vantor.lv2 -DURI=https://... -P lv2-extra.cmake
file(WRITE "${BUNDLE}/vantor.ttl"
"@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

# The generated description gives the plug-in a maintainer and a release,
# which belong to a project, and stores the program in a property it never
# defines.
<${URI}>
	a doap:Project .

<${URI}:Program>
	a rdf:Property ;
	rdfs:label \"Program\" ;
	rdfs:comment \"The plug-in's current program; Vantor has one, \\\"Default\\\".\" .
")
file(APPEND "${BUNDLE}/manifest.ttl" "
<${URI}>
	rdfs:seeAlso <vantor.ttl> .
")
