.PS
# The AM2302/DHT22 on a serial port's modem lines, as README.md ("Wiring the
# sensor") and chapter 4 of docs/CTIMNE.TXT describe it: RTS feeds a 3.3 V
# low-dropout regulator through a Schottky diode, the data line is pulled up
# to that 3.3 V by 1 kOhm, DTR drives an NPN that pulls the line low, and CTS
# reads the line. Every part carries its value and a type to buy.
cct_init(svg_font(sans-serif,11bp__))
maxpswid = 20; maxpsht = 20

# The rows: the supply, the data line, the start signal, ground.
ySup = 3.6; yDat = 2.2; yBas = 1.1; yGnd = 0
# The columns: C1, the regulator's left side, C2, the pull-up with the
# transistor's collector and the data line's junction, C3, the sensor's left
# side.
xC1 = 1.5; xReg = 2.9; xC2 = 4.7; xCol = 7.0; xC3 = 8.9; xSen = 10.3
# The port's and the sensor's boxes: widths, their bottom and height.
portWid = 1.8; senWid = 1.5; boxBot = yGnd-0.4; boxHt = ySup+0.8
# The capacitors' length (down from the supply row to their ground symbol).
capLen = 0.5

# A white ground with a margin, for pages of any colour.
box wid portWid+xSen+senWid+0.4 ht boxHt+1.75 with .nw at (-portWid-0.2, boxBot+boxHt+0.45) \
  shaded "white" outlined "white"

# The port: a pin per row, named with its DB9 and DB25 numbers.
Port: box wid portWid ht boxHt with .se at (0, boxBot)
"port connector, female" at Port.n+(0,0.16)
"DB9 / DB25" at Port.n+(0,-0.16)
define(`portpin', `P$1: dot(at (Port.e.x, $2),,1)
  "$3" ljust at (Port.w.x+0.12, $2)
  "$4" rjust at (Port.e.x-0.12, $2)')
portpin(Rts, ySup, RTS, 7 / 4)
portpin(Cts, yDat, CTS, 8 / 5)
portpin(Dtr, yBas, DTR, 4 / 20)
portpin(Gnd, yGnd, `GND', 5 / 7)

# A capacitor from a node of the supply row down to a ground symbol, its name
# and value to the right.
define(`supcap', `C$1: capacitor(down_ capLen from (x$2, ySup),$3); ground
  "C$1" ljust at (x$2+0.14, ySup-capLen/2+0.1)
  "$4" ljust at (x$2+0.14, ySup-capLen/2-0.12)')

# The supply: RTS through D1 into the regulator U1, whose output feeds the
# sensor's VCC; C1 holds the regulator's input up through the bursts, C2
# keeps the regulator stable, C3 sits at the sensor's pins.
line right 0.3 from PRts
D1: diode(right_ 0.6)
"D1 BAT46" at D1.c+(0,0.22)
line from D1.end to (xReg, ySup)
dot(at (xC1, ySup))
supcap(1, C1, C+, `47 'svg_micro`F 25 V')
Reg: box wid 1.35 ht 0.8 with .w at (xReg, ySup)
"U1 LP2950ACZ-3.3" at Reg.n+(0,0.16)
"3.3 V LDO" at Reg.c+(0,0.2)
"in" ljust at Reg.w+(0.06,-0.22); "out" rjust at Reg.e+(-0.06,-0.22)
"gnd" at Reg.s+(0,0.12)
line down 0.3 from Reg.s; ground
line from (Reg.e.x, ySup) to (xC2, ySup)
dot
supcap(2, C2, C+, `10 'svg_micro`F 16 V')
V33: dot(at (xCol, ySup)); "+3.3 V" at V33+(0,0.18)
line from (xC2, ySup) to V33

# The pull-up from +3.3 V to the data line.
R2: resistor(down_ ySup-yDat from V33); rlabel(,R2 1 k`'svg_ohm,)
Dat: dot

# CTS reads the data line.
line from PCts to Dat

# The start signal: DTR through R1 into the NPN's base (collector on the data
# line, emitter on ground); D2 from ground to the base takes DTR's negative
# level.
Q1: bi_tr(up_ 0.8,L) with .C at (xCol, yBas+0.4)
line from Q1.C to Dat
line from Q1.E to (xCol, yGnd)
"Q1" ljust at Q1.e+(0.05,0.12)
"2N3904 / BC547" ljust at Q1.e+(0.05,-0.12)
line right 0.35 from PDtr
R1: resistor(right_ 1.0); llabel(,R1 10 k`'svg_ohm,)
line to (Q1.B.x-1.2, yBas)
Bas: dot
line from Bas to Q1.B
D2: diode(up_ yBas-yGnd from (Bas.x, yGnd)); rlabel(,D2 1N4148,)

# Ground: the port's pin 5 / 7, D2, the emitter and the sensor's pin 4; the
# ground symbols of the regulator and the capacitors are this line too.
line from PGnd to (xSen, yGnd)
dot(at (Bas.x, yGnd)); dot(at (xCol, yGnd))
dot(at (Reg.c.x, yGnd)); line down 0.3; ground

# The sensor and its four pins.
Sen: box wid senWid ht boxHt with .sw at (xSen, boxBot)
"AM2302 / DHT22" at Sen.n+(0,0.16)
define(`sensorpin', `S$1: dot(at (Sen.w.x, $2),,1); "$1  $3" ljust at (Sen.w.x+0.12, $2)')
sensorpin(1, ySup, VCC)
sensorpin(2, yDat, DATA)
sensorpin(3, yBas, NC)
sensorpin(4, yGnd, `GND')
line from V33 to (xC3, ySup)
dot
supcap(3, C3, , `100 nF')
line from (xC3, ySup) to S1
line from Dat to S2

xMid = (Port.w.x+Sen.e.x)/2
`"RTS on powers the sensor; DTR on pulls DATA low (the start signal); CTS reads DATA: 1 while it is high."' at (xMid, yGnd-0.75)
`"C1 and C2 electrolytic (C2 may be tantalum, not ceramic), C3 ceramic close to the sensor; D1 may be a 1N5819."' at (xMid, yGnd-1.0)
`"D2 may be a 4.7 k'svg_ohm` resistor from the base to ground instead."' at (xMid, yGnd-1.25)
command "</g>"
.PE
