<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TTesteCodigoBoleto</name>
    <message>
        <source>Linha Digitável</source>
        <translation>Typeable Line</translation>
    </message>
    <message>
        <source>Código Barra</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>boleto bancário, código de barras</source>
        <translation>bank slip, barcode</translation>
    </message>
    <message>
        <source>boleto bancário, linha digitável</source>
        <translation>bank slip, typeable line</translation>
    </message>
    <message>
        <source>arrecadação, código de barras</source>
        <translation>collection slip, barcode</translation>
    </message>
    <message>
        <source>arrecadação, linha digitável</source>
        <translation>collection slip, typeable line</translation>
    </message>
    <message>
        <source>fora do código: sem posição ou tamanho</source>
        <translation>outside the code: no position or length</translation>
    </message>
    <message>
        <source>fora do código: posições %1 a %2 de %3</source>
        <translation>outside the code: positions %1 to %2 of %3</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora da linha digitável, que tem %1 dígitos.</source>
        <translation>This field's position and length fall outside the typeable line, which has %1 digits.</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora do código de barras, que tem %1 dígitos.</source>
        <translation>This field's position and length fall outside the barcode, which has %1 digits.</translation>
    </message>
    <message>
        <source>Tipo</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Ordem</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Campo</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Descrição Campo</source>
        <translation>Field Description</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Tamanho</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Valor lido</source>
        <translation>Value read</translation>
    </message>
    <message>
        <source>Cole ou digite a linha digitável (47 ou 48 dígitos) ou o código de barras (44 dígitos) de um boleto, com ou sem pontos e espaços.</source>
        <translation>Paste or type a slip's typeable line (47 or 48 digits) or its barcode (44 digits), with or without dots and blanks.</translation>
    </message>
    <message>
        <source>Código válido: %1.</source>
        <translation>Valid code: %1.</translation>
    </message>
    <message>
        <source>O código não confere:</source>
        <translation>The code does not check:</translation>
    </message>
    <message>
        <source>Segmento:</source>
        <translation>Segment:</translation>
    </message>
    <message>
        <source>Banco:</source>
        <translation>Bank:</translation>
    </message>
    <message>
        <source>Valor de referência:</source>
        <translation>Reference value:</translation>
    </message>
    <message>
        <source>Valor:</source>
        <translation>Amount:</translation>
    </message>
    <message>
        <source>%1 (fator %2)</source>
        <translation>%1 (factor %2)</translation>
    </message>
    <message>
        <source>sem vencimento (fator %1)</source>
        <translation>no due date (factor %1)</translation>
    </message>
    <message>
        <source>O código de barras é desenhado aqui quando o código for válido.</source>
        <translation>The barcode is drawn here once the code is valid.</translation>
    </message>
    <message>
        <source>O código de barras não é desenhado enquanto o código não conferir.</source>
        <translation>The barcode is not drawn while the code does not check.</translation>
    </message>
    <message>
        <source>&amp;Código:</source>
        <translation>&amp;Code:</translation>
    </message>
    <message>
        <source>Linha digitável ou código de barras de um boleto</source>
        <translation>A slip's typeable line or barcode</translation>
    </message>
    <message>
        <source>Os pontos, traços e espaços da linha digitável podem ficar; nada é gravado ao testar.</source>
        <translation>The typeable line's dots, dashes and blanks may stay; testing stores nothing.</translation>
    </message>
    <message>
        <source>Código de barras:</source>
        <translation>Barcode:</translation>
    </message>
    <message>
        <source>Linha digitável:</source>
        <translation>Typeable line:</translation>
    </message>
    <message>
        <source>Vencimento:</source>
        <translation>Due date:</translation>
    </message>
    <message>
        <source>Ca&amp;mpos do tipo e o valor que cada um lê do código:</source>
        <translation>The type's &amp;fields and the value each reads from the code:</translation>
    </message>
    <message>
        <source>não lido (fator %1)</source>
        <translation>not read (factor %1)</translation>
    </message>
</context>
<context>
    <name>CodigoBoleto</name>
    <message>
        <source>Prefeituras</source>
        <translation>City halls</translation>
    </message>
    <message>
        <source>Saneamento</source>
        <translation>Sanitation</translation>
    </message>
    <message>
        <source>Energia elétrica e gás</source>
        <translation>Electricity and gas</translation>
    </message>
    <message>
        <source>Telecomunicações</source>
        <translation>Telecommunications</translation>
    </message>
    <message>
        <source>Órgãos governamentais</source>
        <translation>Government bodies</translation>
    </message>
    <message>
        <source>Carnês e assemelhados</source>
        <translation>Instalment booklets and the like</translation>
    </message>
    <message>
        <source>Multas de trânsito</source>
        <translation>Traffic fines</translation>
    </message>
    <message>
        <source>Uso exclusivo do banco</source>
        <translation>Bank&apos;s exclusive use</translation>
    </message>
    <message>
        <source>Dígito verificador %1 inválido: informado %2, calculado %3 (módulo %4).</source>
        <translation>Check digit %1 is wrong: given %2, computed %3 (modulus %4).</translation>
    </message>
    <message>
        <source>geral do código de barras</source>
        <translation>of the whole barcode</translation>
    </message>
    <message>
        <source>do campo 1</source>
        <translation>of field 1</translation>
    </message>
    <message>
        <source>do campo 2</source>
        <translation>of field 2</translation>
    </message>
    <message>
        <source>do campo 3</source>
        <translation>of field 3</translation>
    </message>
    <message>
        <source>geral (campo 4)</source>
        <translation>of the whole code (field 4)</translation>
    </message>
    <message>
        <source>do campo %1</source>
        <translation>of field %1</translation>
    </message>
    <message>
        <source>Código da moeda %1 inválido: um boleto em reais tem 9.</source>
        <translation>Currency code %1 is invalid: a slip in reais has 9.</translation>
    </message>
    <message>
        <source>Fator de vencimento %1 não existe: os fatores vão de 1000 a 9999 (0000 é sem vencimento).</source>
        <translation>Due-date factor %1 does not exist: factors run from 1000 to 9999 (0000 means no due date).</translation>
    </message>
    <message>
        <source>Fator de vencimento %1 fora da janela de pagamento: nenhuma data de %2 a %3 (3.000 dias antes e 5.500 dias depois de %4).</source>
        <translation>Due-date factor %1 is outside the payment window: no date from %2 to %3 (3,000 days before and 5,500 days after %4).</translation>
    </message>
    <message>
        <source>Segmento %1 não é definido: os segmentos são de 1 a 7 e 9.</source>
        <translation>Segment %1 is not defined: segments are 1 to 7 and 9.</translation>
    </message>
    <message>
        <source>O código tem caracteres que não são dígitos: &quot;%1&quot;.</source>
        <translation>The code has characters that are not digits: &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Informe a linha digitável ou o código de barras.</source>
        <translation>Enter the typeable line or the barcode.</translation>
    </message>
    <message>
        <source>Identificador de valor inválido: o terceiro dígito é %1; esperado 6, 7, 8 ou 9.</source>
        <translation>Invalid value identifier: the third digit is %1; expected 6, 7, 8 or 9.</translation>
    </message>
    <message>
        <source>Uma linha digitável de 48 dígitos é de arrecadação e começa por 8.</source>
        <translation>A 48-digit typeable line belongs to a collection slip and starts with 8.</translation>
    </message>
    <message>
        <source>O código tem %1 dígito(s); são esperados 44 (código de barras), 47 (linha digitável de boleto) ou 48 (linha digitável de arrecadação).</source>
        <translation>The code has %1 digit(s); expected 44 (barcode), 47 (bank-slip typeable line) or 48 (collection-slip typeable line).</translation>
    </message>
</context>
</TS>
